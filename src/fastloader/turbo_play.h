#pragma once

// The fast loader's signal as the player takes it, for the window's "Play" and --turbo --play.

#include "audio/play_signal.h"
#include "image/tape_image.h"
#include "machines/machines.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {

// The fast loader's signal for `machine` as --turbo writes it at the player's 22,050 samples a
// second (the slower of its rates), HED_SET first, with the writer's messages and events
// through `host`; its "body" is the program's part after the loader, as the progress counts
// it. Raises what HED_SET and TurboTape raise: 6, and 380 with the reason for a program that
// the fast loader does not take.
PlaySignal renderTurboPlaySignal(TapeState& state, const HeaderFields& fields,
                                 const Machine& machine, SignalHost& host);

}  // namespace tonemak
