#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/error.h"

namespace tonemak {

// The signal as a player takes it: the samples of a WAV file that "Wav Out" would write, without
// its 44-byte header; unsigned 8 bits, mono, 22,050 a second, 128 the mid level.
inline constexpr int kPlaySampleRate = 22'050;

enum class PlayState {
    Idle,       // nothing started yet
    Playing,    // started: the output takes the samples, or is waited for
    Completed,  // every sample has been played
    Stopped,    // stop() ended the play before its end
    Failed,     // the output failed; failure() says how
};

// Plays the signal to an audio output. The window, the command line and the tests share this
// interface; a play runs on the event loop of the thread that started it (no thread of ours),
// and the listener hears of every change of position or state on that thread.
class Player {
  public:
    virtual ~Player() = default;

    // Starts a play of `samples` from the first one; state Playing. Raises device unavailable
    // (68) when there is no output or it takes no format the signal can be converted to;
    // nothing plays then and the state stays as it was. An output that has to be waited for
    // (an audio server asked whether it answers) is Playing at position 0 meanwhile; when it
    // does not answer in time, the play fails with device unavailable (68). Only when not
    // Playing.
    virtual void start(std::vector<std::uint8_t> samples) = 0;

    // Ends a play at once; state Stopped, the position where it stood. Nothing when not Playing.
    virtual void stop() = 0;

    virtual PlayState state() const = 0;

    // Samples played so far (of the signal at 22,050 a second), and the length of the signal.
    virtual std::int64_t position() const = 0;
    virtual std::int64_t length() const = 0;

    // How the play failed: device I/O error (57) when the output went away mid-play, device
    // unavailable (68) when it never answered. Empty unless the state is Failed.
    virtual std::optional<Error> failure() const = 0;

    // Times the output ran dry before the end of the signal during the last play.
    virtual int underruns() const = 0;

    void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

  protected:
    void notify() {
        if (listener_)
            listener_();
    }

  private:
    std::function<void()> listener_;
};

}  // namespace tonemak
