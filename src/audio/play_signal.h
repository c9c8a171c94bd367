#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/tape_image.h"
#include "signal/tape_signal_writer.h"
#include "signal/wave_parameters.h"

namespace tonemak {

// The signal to play, and where its body block lies in it.
struct PlaySignal {
    std::vector<std::uint8_t> samples;  // the WAV file's bytes after its 44-byte header
    std::int64_t bodyBegin = 0;         // index of the first sample of the body's pulses
    std::int64_t bodyEnd = 0;           // index after the last one (= bodyBegin for no body)
};

// The signal exactly as "Wav Out" would write it, rendered into memory by the same writer:
// HED_SET (overflow 6), the pulse lengths (11, 6) and the length check (6, and 380 for a Size
// beyond the body) first, then every section with its status messages and event processing
// through `host`. Nothing is written anywhere, and no WAV header template of the caller's is
// touched.
PlaySignal renderPlaySignal(TapeState& state, const HeaderFields& fields, std::string_view baudText,
                            SignalHost& host, const SignalOptions& options = {});

// A play's place in whole seconds: "m:ss", or "h:mm:ss" from an hour on.
std::string playTime(std::int64_t samples);

// The status text of a running play: "Playing 1:23 / 5:40, body 42.0%". The body's share is
// that of its pulses played so far, 0.0% before they begin and 100.0% once they are over.
std::string playStatus(std::int64_t position, const PlaySignal& signal);

}  // namespace tonemak
