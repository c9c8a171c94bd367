#pragma once

#include "cli/options.h"

namespace tonemak {

// A program input (.mzt, .mzf, .m12, .dat, .hex) loaded as the window loads a drop, its header
// fields edited by the options, and written as the signal (or played, with --play) or as the
// tape image; with --info, what would be written is printed instead. Returns the exit status;
// raises the failures of the load and of the write.
int convertProgramInput(const Options& options);

}  // namespace tonemak
