#pragma once

#include <string>

#include "cli/options.h"
#include "image/tape_image.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {

// What the command line says about the baud rate it writes at, from the table of machines. Each
// gives the text of one line, or nothing when there is nothing to say.

// Neither --machine nor --baud given, for a run that writes or plays a signal: whose rate the
// default is, and how to pick another.
std::string defaultBaudNote(const Options& options);

// A --baud that no machine in the table loads: the rates they do. Nothing for a rate that does
// not read as a number above 0.
std::string unreadBaudWarning(const Options& options);

// Says unreadBaudWarning on standard error, once in a run, before the first signal made at that
// rate: not for a signal that cannot be made of `state` and `fields` at `baud`, whose failure
// the run reports alone.
void warnOfUnreadBaudOnce(const Options& options, const TapeState& state,
                          const HeaderFields& fields, const std::string& baud,
                          const SignalOptions& signalOptions);

// How --verify read the signal back: with the machine's sampling instants, or the decoder's own
// way, which is no machine's timing.
std::string verifyReading(const Options& options);

}  // namespace tonemak
