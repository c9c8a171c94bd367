#pragma once

// The decoder's report: what a person reads of each program a recording gave.

#include <string>

#include "decoder/tape_decoder.h"

namespace tonemak {

// "clean", "from copy", "merged", "failed", "missing".
const char* blockStatusText(BlockStatus status);

// The Name of a decoded image as the machine shows it, up to its carriage return
// (mzNameForDisplay).
std::string decodedName(const DecodedProgram& program);

// The report of one program, a few lines, each ended by a line feed:
//   GAME: type 01, size 0400, load 1200, exec 1200, 1200 baud
//     header: clean at 1.02 s
//     body: from copy at 4.31 s (first copy failed at 4.80 s)
// and for one read through the fast loader:
//   GAME: type 01, size 0BB8, load 1200, exec 1200, fast loader, its file at 1200 baud
//     header: clean at 2.41 s
//     body: failed at 4.17 s in the fast loader's encoding, 12 blocks after the first (failed:
//       block 7 of 12 at 5.02 s)
std::string programReport(const DecodedProgram& program);

// Empty, or a warning for a program whose header's Size is more than a Tonemak tape image
// holds: the tape carried it all and a decoded file keeps it all, but Tonemak's loaders take
// only what the image holds. "the header's Size FFFF is more than the 64437 body bytes a Tonemak
// tape image holds: the 65663 bytes the tape carried are kept, but Tonemak loads only the first
// 64565 of them, and cannot write them to a tape".
std::string oversizeWarning(const DecodedProgram& program);

// One line for a status bar: "GAME (1200 baud): header clean, body from copy", or "GAME (fast
// loader, its file at 1200 baud): header clean, body clean".
std::string programSummary(const DecodedProgram& program);

}  // namespace tonemak
