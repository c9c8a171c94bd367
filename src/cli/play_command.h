#pragma once

#include "audio/play_signal.h"

namespace tonemak {

// --play: plays `signal` to the default audio output and returns 0 once it has been played to
// its end, showing elapsed and total time as one progress line on standard error when
// `showProgress` is set. A stop requested by a signal stops the play, says where, and throws
// Interrupted; raises device unavailable (68) when there is no output to play to and device I/O
// error (57) when the output goes away mid-play. Runs Qt's event loop for the time of the play;
// nothing else in the program needs Qt. `stopRequested` is the program's own stopSignal().
int playToSoundCard(const PlaySignal& signal, bool showProgress, int (*stopRequested)() noexcept);

// The sound card room is kept out of tonemak-cli itself, so that a conversion loads no Qt: it
// is a module of its own, loaded for --play alone, beside the program in the build and under
// the library folder once installed. These are the functions it gives, by their C names.
using PlayToSoundCardFunction = int(const PlaySignal& signal, bool showProgress,
                                    int (*stopRequested)() noexcept);
using EndIfSoundCardOpenedFunction = void(int status);
inline constexpr const char* kPlayModuleName = "tonemak-cli-play.so";
inline constexpr const char* kPlayFunctionName = "tonemak_play_to_sound_card";
inline constexpr const char* kEndFunctionName = "tonemak_end_if_sound_card_opened";

}  // namespace tonemak
