#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/host.h"
#include "decoder/decode_report.h"
#include "decoder/tape_decoder.h"

namespace tonemak {

// What a recording gave: the programs of the channel that read best, and where reading got to.
struct RecordingReport {
    std::vector<DecodedProgram> programs;
    double sampleRate = 0;
    int channels = 0;
    int channelUsed = 0;       // 0 the first (left)
    double seconds = 0;        // the recording's length
    std::string progressText;  // how far the chosen channel got ("no leader found", ...)

    // Programs whose header and body both passed their checksums.
    std::size_t readablePrograms() const;
};

// Decodes interleaved frames of any channel count, streamed. Every channel is read on its own,
// and each program is taken from the channel that reads it (or reads it furthest from the
// threshold), so that a drop-out in one channel costs nothing the other holds.
class RecordingDecoder {
  public:
    RecordingDecoder(double sampleRate, int channels, ReadTiming timing = {});
    ~RecordingDecoder();
    RecordingDecoder(const RecordingDecoder&) = delete;
    RecordingDecoder& operator=(const RecordingDecoder&) = delete;

    // Whole frames of `channels` samples each; a trailing partial frame is ignored.
    void feed(std::span<const float> frames);
    void feed(std::span<const std::int16_t> frames);

    RecordingReport finish();

  private:
    std::vector<std::unique_ptr<TapeDecoder>> channels_;
    std::vector<float> channelSamples_;
    double sampleRate_;
    std::uint64_t frames_ = 0;
};

// Reads a sound file (WAV of 8 to 32 bits, integer or float, FLAC, and whatever else
// libsndfile reads) and decodes it. With a host, shows "Decoding recording = 12.3%" as it goes
// and lets its events run (which may stop the decode with Interrupted). Failures: the file
// errors for the path (53, 76, 70, 75), and invalid file format (321) for a file that is no
// sound file.
RecordingReport decodeRecordingFile(const std::string& path, Host* host, ReadTiming timing = {});

// The same for a sound file held in memory.
RecordingReport decodeRecordingBytes(std::span<const std::uint8_t> bytes, Host* host,
                                     ReadTiming timing = {});

// Raises invalid file format (321) with how far reading got, for a recording that gave no
// readable program: "no program could be read from PATH (the header at 3.21 s failed its
// checksum)".
void requireReadableProgram(const RecordingReport& report, const std::string& path);

}  // namespace tonemak
