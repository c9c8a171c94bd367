#pragma once

#include "cli/cli_host.h"
#include "cli/options.h"
#include "common/output_file.h"
#include "image/tape_image.h"
#include "machines/machines.h"

namespace tonemak {

// The machine --turbo writes for: the one --machine names, the MZ-700 when none. Raises
// invalid property value (380) naming the machines that have the fast loader, for one that
// does not.
const Machine& turboMachine(const Options& options);

// --turbo: the program in `state`, its header as `fields` show it, as the fast loader's signal
// (fastloader/turbo_tape.h) for the machine --machine names, the MZ-700 when none, at the
// --rate asked for, to `target`, read back with --verify; with --info, what would be written
// and its tape time. Raises
// invalid property value (380) with the reason for a machine without the fast loader and for
// a program it does not take; the writer's failures as writeWavFile has them. Returns the
// exit status.
int writeTurboSignal(const Options& options, TapeState& state, const HeaderFields& fields,
                     const OutputTarget& target, CliHost& host);

}  // namespace tonemak
