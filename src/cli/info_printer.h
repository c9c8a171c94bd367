#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/output_file.h"
#include "decoder/recording.h"
#include "image/tape_image.h"

namespace tonemak {

// A warning for --info when the header's Size and the body loaded disagree, or nothing.
std::string sizeWarning(const HeaderFields& fields, std::int64_t bodyBytes);

// What --info tells of the signal a run would write.
struct SignalFigures {
    // The stock signal's rate; empty for the fast loader's signal, which has no one rate.
    std::string baud;
    // Its length of tape, as the written file's samples give it; none where no signal would be
    // written (a tape image, a Size beyond the body).
    std::optional<double> tapeSeconds;
};

// --info of a program: its header fields, what would be written, at what baud rate and how long
// its signal is, one "key: value" line each on standard output.
void printProgramInfo(const TapeState& state, const HeaderFields& fields,
                      const OutputTarget& target, const SignalFigures& signal);

// --info of a recording: the report of every program it holds.
void printRecordingReport(const std::string& input, const RecordingReport& report);

// The lines printed are all that --info and --verify give: a standard output that refuses them
// (a full disk, say) is a failure, not a success.
void flushStandardOutput();

}  // namespace tonemak
