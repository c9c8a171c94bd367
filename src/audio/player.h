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
    Playing,    // started, and the output is taking the samples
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
    // nothing plays then and the state stays as it was. Only when not Playing.
    virtual void start(std::vector<std::uint8_t> samples) = 0;

    // Ends a play at once; state Stopped, the position where it stood. Nothing when not Playing.
    virtual void stop() = 0;

    virtual PlayState state() const = 0;

    // Samples played so far (of the signal at 22,050 a second), and the length of the signal.
    virtual std::int64_t position() const = 0;
    virtual std::int64_t length() const = 0;

    // How the play failed: device I/O error (57) when the output went away mid-play. Empty
    // unless the state is Failed.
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

// A player into memory, for tests: its output takes samples only when advance() says so.
class MemoryPlayer : public Player {
  public:
    void start(std::vector<std::uint8_t> samples) override;
    void stop() override;
    PlayState state() const override { return state_; }
    std::int64_t position() const override { return static_cast<std::int64_t>(played_.size()); }
    std::int64_t length() const override { return static_cast<std::int64_t>(samples_.size()); }
    std::optional<Error> failure() const override { return failure_; }
    int underruns() const override { return 0; }

    // The output takes up to `count` more samples; Completed once it has taken the last.
    void advance(std::int64_t count);
    // The output goes away: Failed with device I/O error (57).
    void fail(const std::string& detail);
    // The next start() raises `error` instead of playing.
    void refuseNextStart(Error error) { refusal_ = std::move(error); }

    // The samples the output has taken so far, and how many plays have been started.
    const std::vector<std::uint8_t>& played() const { return played_; }
    int starts() const { return starts_; }

  private:
    std::vector<std::uint8_t> samples_;
    std::vector<std::uint8_t> played_;
    PlayState state_ = PlayState::Idle;
    std::optional<Error> failure_;
    std::optional<Error> refusal_;
    int starts_ = 0;
};

}  // namespace tonemak
