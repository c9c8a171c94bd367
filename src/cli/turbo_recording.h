#pragma once

#include <string>

#include "decoder/recording.h"

namespace tonemak {

// A recording of the fast loader's signal gives the program, not the loader: each program of
// `report` that is the loader's file is replaced by the program its signal carries, read from
// the file at `path` (decoder/turbo_reader.h), under the loader's name, and the unreadable
// reading that the loader's signal made as the machines' format goes. Where the program
// cannot be read, the loader's file stays and the reason is said on standard error.
void readTurboPrograms(const std::string& path, RecordingReport& report);

}  // namespace tonemak
