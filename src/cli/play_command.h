#pragma once

#include "audio/play_signal.h"

namespace tonemak {

// --play: plays `signal` to the default audio output and returns 0 once it has been played to
// its end, showing elapsed and total time as one progress line on standard error when
// `showProgress` is set. A stop requested by a signal stops the play, says where, and throws
// Interrupted; raises device unavailable (68) when there is no output to play to and device I/O
// error (57) when the output goes away mid-play. Runs Qt's event loop for the time of the play;
// nothing else in the program needs Qt.
int playToSoundCard(const PlaySignal& signal, bool showProgress);

}  // namespace tonemak
