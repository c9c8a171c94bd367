#pragma once

#include "cli/options.h"

namespace tonemak {

// --tape FILE: every input loaded and its signal made as "Wav Out" would write it alone, then
// all of them written one after another as one recording, in the order given. Each program
// keeps the silences that its own signal opens and ends with, so that two programs lie three
// seconds apart: time for a machine that has read one to start looking for the next leader,
// as it does for a program that loads its next part. Nothing is written unless every
// input loads and makes its signal. Returns the exit status; raises the failures of the loads,
// of the signals and of the output, and overflow (6) for a recording of more than
// 2,147,483,647 bytes.
int writeJoinedTape(const Options& options);

}  // namespace tonemak
