#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tonemak {

// How one block (the header or the body) of a program came out of the recording.
enum class BlockStatus {
    Clean,     // the first copy passed its checksum
    FromCopy,  // the first copy failed, the second passed
    Merged,    // both failed; the bytes taken from the surer copy in each place passed
    Failed,    // nothing that passes the checksum could be made of it
    Missing,   // never found in the recording
};

struct BlockReport {
    BlockStatus status = BlockStatus::Missing;
    int copiesRead = 0;         // 1, or 2 where the second copy was found
    bool copiesDiffer = false;  // both copies passed the checksum but hold different bytes
    double startSeconds = 0;    // where the block's first byte starts
    double meanMargin = 0;      // of its pulses, from the threshold: 1 exact, 0 on it
    // Where each copy that failed went wrong first, in seconds from the start of the
    // recording: the place to record again.
    std::vector<double> failedAtSeconds;
};

// One block of a program in the fast loader's encoding: the first holds LoadAdr, Size and
// ExecAdr, the others the body.
struct TurboBlock {
    double startSeconds = 0;  // where its first byte starts
    std::size_t bytes = 0;
    bool passed = false;
};

// One program read from a recording: its tape image (the 128 header bytes, then the body of
// the header's Size bytes) and how each block was read.
struct DecodedProgram {
    std::vector<std::uint8_t> image;  // 128 + Size bytes when both blocks were read
    BlockReport header;
    BlockReport body;
    double baudRate = 0;  // found from the header's leader (the body's when there is no header)
    int channel = 0;      // of the recording, 0 the first (left), that gave this reading
    // Read through the fast loader: the header is its file's (the program's name), the body
    // came in the loader's encoding, block by block.
    bool fastLoader = false;
    std::vector<TurboBlock> turboBlocks;

    bool ok() const {
        return header.status <= BlockStatus::Merged && body.status <= BlockStatus::Merged;
    }
};

// When the reader decides between a short and a long pulse. The decoder's own way measures
// each pulse against the length found on the leader; a machine's monitor instead looks at the
// level a fixed time after each rising edge: high there means a long pulse.
struct ReadTiming {
    double sampleDelayMicroseconds = 0;  // 0: the decoder's own way

    bool machine() const { return sampleDelayMicroseconds > 0; }
};

// Reads the MZ cassette signal of one channel, streamed: samples go in as they come, in
// pieces of any size. Only the block being read, the one that may still get a copy and the
// programs read are held, never the recording.
//
// It works at any sample rate at which the pulses last at least a few samples, finds the
// baud rate on each leader (600 to 3000 and beyond, off-speed recorders included), follows
// the level and the DC offset of the recording, and reads either polarity.
class TapeDecoder {
  public:
    explicit TapeDecoder(double sampleRate, ReadTiming timing = {});
    ~TapeDecoder();
    TapeDecoder(const TapeDecoder&) = delete;
    TapeDecoder& operator=(const TapeDecoder&) = delete;

    // Samples of the channel, full scale -1 to 1 (values beyond are taken as they are).
    void feed(std::span<const float> samples);
    // Samples of the channel at 16 bits.
    void feed(std::span<const std::int16_t> samples);
    // Unsigned 8-bit samples, 128 the mid level.
    void feed(std::span<const std::uint8_t> samples);

    // The end of the recording: the blocks still open are settled.
    void finish();

    // The programs read, in tape order, once finish() has been called (which of the two kinds
    // of edge to trust is settled only then); each is handed out once.
    std::vector<DecodedProgram> takePrograms();

    // How far reading got, for a recording that gave no program: "no leader found", "a header
    // at 3.21 s failed its checksum", ...
    std::string progressText() const;

    double sampleRate() const;
    std::uint64_t samplesRead() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Several readings of one recording (other ways of reading it, other channels) made into one
// list in tape order: for each program, the reading that passes the most blocks, then the one
// whose pulses lay furthest from the threshold.
std::vector<DecodedProgram> bestReadings(std::vector<DecodedProgram> readings);

}  // namespace tonemak
