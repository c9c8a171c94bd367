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

// A stretch of a recording that the file could not give (a damaged frame of a compressed
// file, a file shorter than its header says), in seconds from the start. It is read as silence,
// so that the times of everything after it stay true.
struct UnreadPart {
    double startSeconds = 0;
    double endSeconds = 0;
    bool toTheEnd = false;  // the file does not say how long it is: endSeconds is not known
};

// What a recording gave: the programs of the channel that read best, and where reading got to.
struct RecordingReport {
    std::vector<DecodedProgram> programs;
    double sampleRate = 0;
    int channels = 0;
    int channelUsed = 0;       // 0 the first (left)
    double seconds = 0;        // the recording's length
    std::string progressText;  // how far the chosen channel got ("no leader found", ...)

    std::vector<UnreadPart> unreadParts;
    // The recording's level over time, for a picture of it: the highest magnitude of any
    // channel in each stretch of levelSeconds, full scale 1.
    std::vector<float> levels;
    double levelSeconds = 0;
    // Samples that were no numbers (NaN, infinite), read as the mid level.
    std::uint64_t nonFiniteSamples = 0;
    double firstNonFiniteSeconds = 0;

    // Programs whose header and body both passed their checksums.
    std::size_t readablePrograms() const;
    // Whether part of the recording could not be read.
    bool damaged() const { return !unreadParts.empty() || nonFiniteSamples > 0; }
    // What of it could not be read, for a report, or empty: "part of the recording could not be
    // read: 19.20 s to 19.41 s; 3 samples that are no numbers, the first at 4.00 s".
    std::string damageText() const;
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
    // `frames` the file could not give, read as silence and reported.
    void skip(std::uint64_t frames);
    // The rest of the recording, of a length not known, could not be read.
    void skipRest();

    RecordingReport finish();

  private:
    std::vector<std::unique_ptr<TapeDecoder>> channels_;
    std::vector<float> channelSamples_;
    std::vector<float> repaired_;
    std::vector<float> levels_;
    std::uint64_t levelFrames_ = 1;  // frames to a level
    std::uint64_t levelCount_ = 0;   // frames in the level being taken
    float levelPeak_ = 0;
    std::vector<UnreadPart> unreadParts_;
    std::uint64_t nonFinite_ = 0;
    double firstNonFinite_ = 0;
    double sampleRate_;
    std::uint64_t frames_ = 0;
};

// Reads a sound file (WAV of 8 to 32 bits, integer or float, FLAC, and whatever else
// libsndfile reads) and decodes it. With a host, shows "Decoding recording = 12.3%" as it goes
// and lets its events run (which may stop the decode with Interrupted). Failures: the file
// errors for the path (53, 76, 70, 75; a path that is no regular file is refused with 75), and
// invalid file format (321) for a file that is no sound file. A part that cannot be read
// (a damaged frame) is skipped: reading goes on after it, and the report tells it.
RecordingReport decodeRecordingFile(const std::string& path, Host* host, ReadTiming timing = {});

// The same for a sound file held in memory.
RecordingReport decodeRecordingBytes(std::span<const std::uint8_t> bytes, Host* host,
                                     ReadTiming timing = {});

// Raises invalid file format (321) with how far reading got, for a recording that gave no
// readable program: "no program could be read from PATH (the header at 3.21 s failed its
// checksum)".
void requireReadableProgram(const RecordingReport& report, const std::string& path);

}  // namespace tonemak
