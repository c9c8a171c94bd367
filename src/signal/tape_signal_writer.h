#pragma once

// Names kept as the program's documents give them (src/README.md says how): WavHeaderTemplate,
// SamplesPerShortPulse, SamplesPerLongPulse, OnesCount, HED_SET.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_sink.h"
#include "common/output_file.h"
#include "image/tape_image.h"
#include "signal/pulse.h"
#include "signal/tape_plan.h"
#include "signal/wave_parameters.h"

namespace tonemak {

// The 44-byte WAV header the window builds once at start-up. Every completed write patches
// its two size fields, so from then on it carries the sizes of the last completed write.
class WavHeaderTemplate {
  public:
    WavHeaderTemplate();  // RIFF/WAVE, PCM, mono, 22,050 samples a second, 8 bits, sizes 0
    // The same at another rate (the fast loader's signal is written at 44,100).
    explicit WavHeaderTemplate(std::uint32_t samplesPerSecond);

    const std::array<std::uint8_t, 44>& bytes() const { return bytes_; }
    // Data chunk size = fileLength - 44, RIFF chunk size = fileLength - 8.
    void patchSizes(std::int32_t fileLength);

  private:
    std::array<std::uint8_t, 44> bytes_{};
};

// Pulse lengths in samples for a baud-rate text: short = 22,050 x (1 / (b x 1.5)), long twice
// that. Raises division by zero (11) for a rate that reads as 0 and overflow (6) when a
// length is not finite, each naming the rate's text.
struct PulseLengths {
    double SamplesPerShortPulse = 0;
    double SamplesPerLongPulse = 0;
};
PulseLengths pulseLengths(std::string_view baudText);

// What the writer does beyond the window's own signal.
struct SignalOptions {
    // Each block followed by its copy, as the machines' own recorders save it: after the block's
    // checksum and closing long pulse, 256 short pulses, the same block and checksum again, and
    // one long pulse. A machine that meets a checksum error in a block reads its copy.
    bool copies = false;
    // The first WAV header carries the final sizes already, instead of the template's, so that
    // the header written again at the end is the same bytes (an output that cannot seek).
    bool sizesUpFront = false;
};

// BasePath and ".mti" in MTI mode, else ".wav".
std::string signalOutputPath(const TapeState& state, bool mtiMode);

// The length in bytes of the file that writeTapeSignal would produce, worked out from the
// pulse arithmetic alone; for a body beyond the image, the length written before the write
// stops with subscript out of range (9). Raises overflow (6) when it would pass 2,147,483,647,
// and 380 as bodyBlockLength does.
std::int64_t signalLength(const TapeState& state, const PulseLengths& lengths,
                          const SignalOptions& options = {});

// Where the body block lies in the file that writeTapeSignal would produce: the 1-based
// positions of the first sample of the first body byte's pulses and of the last sample of the
// last body byte's, of its copy when there is one (begin = end + 1 for a block without bytes),
// by the same arithmetic as signalLength, whose failures it shares.
struct BodyPositions {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};
BodyPositions bodyPositions(const TapeState& state, const PulseLengths& lengths,
                            const SignalOptions& options = {});

// signalLength and bodyPositions of any plan's signal: the WAV header and the plan's sections.
// Raise overflow (6) as signalLength does.
std::int64_t signalLength(const TapePlan& plan, const PulseLengths& lengths);
BodyPositions bodyPositions(const TapePlan& plan, const PulseLengths& lengths);

// A plan's signal into `sink`: the WAV header ("WAV header preparation"), each section after its
// status text, the patched WAV header ("WAV header preparation" again), "Completion"; a block's
// progress messages and failures, the wave settings, the flushing and the template's sizes as
// writeTapeSignal has them. With `sizesUpFront`, the first header carries the final sizes.
void writeTapePlan(const TapePlan& plan, const PulseLengths& lengths,
                   WavHeaderTemplate& headerTemplate, SignalHost& host, ByteSink& sink,
                   bool sizesUpFront = false, WEvaluation evaluation = WEvaluation::Cached);

// Sections 1 to 10 of the cassette signal into `sink`, writeTapePlan of stockTapePlan: WAV header,
// silence, start pulses, header block, silence, start pulses, body block (Size bytes from index
// 128, bodyBlockLength's failure before any byte) with a progress message per byte, silence, the
// patched WAV header, "Completion". Status texts and event processing go through `host`; the wave
// settings are read from it at the start and after every processEvents(); settings that do not read
// as numbers fail the first sample that needs them. Bytes written before a failure or an
// Interrupted are flushed to the sink; the template takes the new sizes only once they are written.
// Both ways of evaluating W write the same bytes.
void writeTapeSignal(const TapeState& state, const PulseLengths& lengths,
                     WavHeaderTemplate& headerTemplate, SignalHost& host, ByteSink& sink,
                     const SignalOptions& options = {},
                     WEvaluation evaluation = WEvaluation::Cached);
inline void writeTapeSignal(const TapeState& state, const PulseLengths& lengths,
                            WavHeaderTemplate& headerTemplate, SignalHost& host, ByteSink& sink,
                            WEvaluation evaluation) {
    writeTapeSignal(state, lengths, headerTemplate, host, sink, SignalOptions{}, evaluation);
}

// A plan's signal to `target`, as writeWavFile below writes the stock one once the plan is made:
// the length check (6) before the output is touched, then the file convention of
// writeOutputFile, the output refused when it is the file `input` (75).
void writeWavFile(const TapePlan& plan, const PulseLengths& lengths, const OutputTarget& target,
                  const std::optional<FileIdentity>& input, WavHeaderTemplate& headerTemplate,
                  SignalHost& host, bool sizesUpFront = false,
                  FileLayer& layer = systemFileLayer());

// "Wav Out" from HED_SET to `target`: HED_SET (overflow 6), pulse lengths (11, 6), the length
// and Size checks (6, 380), all before the output is touched; then the sections, with the sizes
// up front for an output that cannot seek, written by the file convention of writeOutputFile (a
// failure or an Interrupted leaves the destination as it was). An output over the loaded input file
// is refused (75).
void writeWavFile(TapeState& state, const HeaderFields& fields, std::string_view baudText,
                  const OutputTarget& target, WavHeaderTemplate& headerTemplate, SignalHost& host,
                  const SignalOptions& options = {}, FileLayer& layer = systemFileLayer());

}  // namespace tonemak
