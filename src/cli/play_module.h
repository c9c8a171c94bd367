#pragma once

#include "audio/play_signal.h"

namespace tonemak {

// --play through the sound card module (see play_command.h), loaded on first use from beside
// the program or, installed, from the library folder. Raises device unavailable (68), saying
// where it looked, when the module cannot be loaded.
int playThroughModule(const PlaySignal& signal, bool showProgress);

// The module's endIfSoundCardOpened(status) once it has been loaded; nothing otherwise.
void endIfModuleOpenedSoundCard(int status);

}  // namespace tonemak
