#pragma once

#include <cstdint>
#include <string>

#include "common/output_file.h"
#include "decoder/recording.h"
#include "image/tape_image.h"

namespace tonemak {

// A warning for --info when the header's Size and the body loaded disagree, or nothing.
std::string sizeWarning(const HeaderFields& fields, std::int64_t bodyBytes);

// --info of a program: its header fields, what would be written and at what baud rate, one
// "key: value" line each on standard output.
void printProgramInfo(const TapeState& state, const HeaderFields& fields,
                      const OutputTarget& target, const std::string& baud);

// --info of a recording: the report of every program it holds.
void printRecordingReport(const std::string& input, const RecordingReport& report);

// The lines printed are all that --info and --verify give: a standard output that refuses them
// (a full disk, say) is a failure, not a success.
void flushStandardOutput();

}  // namespace tonemak
