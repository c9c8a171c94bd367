#pragma once

#include <cstdint>
#include <vector>

#include "cli/options.h"
#include "common/output_file.h"
#include "image/tape_image.h"

namespace tonemak {

// Refuses, before anything is written, a --verify whose output cannot be read back: the
// standard output, a device or a pipe (invalid property value, 380).
void requireVerifiableOutput(const OutputTarget& target);

// --verify: the file just written decoded again, with the machine's sampling instants when one
// is named, and compared with the header and body it was written from. Says so on standard
// output and returns 0 when it reads back, else says what differs on standard error and
// returns 1.
int verifyWrittenSignal(const Options& options, const TapeState& state, const OutputTarget& target);

// The same for the recording of a joined tape: every program read back, in order, and each
// compared with `images`, the header and body that its signal was written from.
int verifyJoinedTape(const Options& options, const std::vector<std::vector<std::uint8_t>>& images,
                     const OutputTarget& target);

}  // namespace tonemak
