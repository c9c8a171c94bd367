#pragma once

#include "cli/cli_host.h"
#include "cli/options.h"

namespace tonemak {

// A ".wav" or ".flac" input: the recording decoded, each readable program written as an ".mzt"
// byte for byte as it came off the tape (or, with --info, the report printed). Programs that
// could not be read are named on the standard error and make the exit status 1, after the
// others have been written. Raises the decoder's failures and those of the outputs.
int decodeRecordingInput(const Options& options, CliHost& host);

}  // namespace tonemak
