#pragma once

// The decoder's stage for the fast loader's encoding (fastloader/turbo_signal.h): a stock file
// that carries our loader is followed by the program in whole cycles of four lengths. They
// are read as the loader reads them: each cycle from one edge to the next of the same kind,
// the lengths measured on the leader and the calibration run, and the thresholds between.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decoder/edge_detector.h"
#include "decoder/tape_decoder.h"

namespace tonemak {

// One program's turbo part as one kind of edge gave it.
struct TurboPart {
    double startSeconds = 0;  // where its leader was taken
    double endSeconds = 0;    // its last cycle read
    bool headerPassed = false;
    std::uint16_t loadAdr = 0;
    std::uint16_t size = 0;
    std::uint16_t execAdr = 0;
    std::vector<std::uint8_t> body;  // Size bytes; a failed block's as they were read
    std::vector<TurboBlock> blocks;  // the first (LoadAdr, Size, ExecAdr) included
    double meanMargin = 0;           // of its cycles, from the thresholds: 1 exact, 0 on one

    std::size_t passedBlocks() const;
};

// Finds and reads turbo parts in the edges of one lane, both kinds of edge at once, so that
// either polarity reads. Cheap on everything else: an edge of a signal in the machines' own
// format costs a comparison or two.
class TurboReader {
  public:
    explicit TurboReader(double sampleRate);
    ~TurboReader();
    TurboReader(const TurboReader&) = delete;
    TurboReader& operator=(const TurboReader&) = delete;

    void push(const Edge& edge);
    // The end of the recording: a turbo part still being read is read as far as it went.
    void finish();
    // The readings, both kinds of edge, in tape order; each handed out once.
    std::vector<TurboPart> takeReadings();

  private:
    class Cycles;
    std::vector<Cycles> kinds_;  // rising, falling
};

// Whether `image` (128 header bytes, then the body) is the file that carries our fast loader:
// a machine-code file whose body is the loader's code, placed at its LoadAdr.
bool isFastLoaderFile(std::span<const std::uint8_t> image);

// The programs read with each file that carries the loader made into the program it loads:
// the loader's header with the program's name, LoadAdr, Size and ExecAdr from the turbo part's
// first block, its body from the rest, from the reading after it that passes most blocks (a
// body Missing when none follows it). Readings with no loader before them are dropped, and so
// is what the machines' format made of a turbo part's own cycles.
std::vector<DecodedProgram> withFastLoaderPrograms(std::vector<DecodedProgram> programs,
                                                   std::vector<TurboPart> readings);

// The first turbo part of a recording on its own, its loader's file not looked for.
struct TurboReading {
    bool found = false;  // a leader of short cycles followed by a calibration run
    bool ok = false;     // and every block after it passed its sum
    std::uint16_t loadAdr = 0;
    std::uint16_t execAdr = 0;
    std::vector<std::uint8_t> body;  // the program, Size bytes when ok
    std::string failure;             // where reading stopped, when not ok
};

// Reads the first turbo part in mono `samples` (full scale -1 to 1) at `sampleRate`, through
// the edges the decoder's unsmoothed lane finds.
TurboReading readTurboSignal(std::span<const float> samples, double sampleRate);

}  // namespace tonemak
