#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tonemak::testing {

// A private audio server with a null sink (tools/audio_server.sh), for the tests that play
// through a real server and record what it played. Needs neither GoogleTest nor Qt.
class AudioServer {
  public:
    // Whether this machine can run one: the server program is installed, or the run insists
    // (TONEMAK_REQUIRE_AUDIO=1, as CI sets it), in which case a missing server is a failure.
    static bool available();

    // Starts the server in a folder of its own; throws std::runtime_error when it does not start.
    AudioServer();
    ~AudioServer();
    AudioServer(const AudioServer&) = delete;
    AudioServer& operator=(const AudioServer&) = delete;

    // The server's address as PULSE_SERVER takes it, and the same set for this process, so that
    // Qt's audio back end finds it (before its first use in the process).
    const std::string& address() const { return address_; }
    void useInThisProcess() const;

    // Kills the server at once, as a crash or a restart would.
    void kill();
    // Removes the null sink, as unplugging the only sound card would; false when that fails.
    bool removeSink() const;

  private:
    std::string dir_;
    std::string address_;
    pid_t pid_ = -1;
};

// Records the null sink's monitor, sample for sample in the signal's own format, from
// construction to stop().
class MonitorRecording {
  public:
    explicit MonitorRecording(const AudioServer& server);
    ~MonitorRecording();
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    std::vector<std::uint8_t> stop();

  private:
    std::string file_;
    pid_t pid_ = -1;
};

// How much of `signal` a recording holds: the recorder hears the server's own silence (the mid
// level, 128) before and after, so the recording is aligned on the first sample of the signal
// that is not the mid level; `matched` counts the signal's samples from there on that the
// recording carries unchanged and without a gap. `complete` when that is all of them.
struct RecordingMatch {
    bool aligned = false;
    std::int64_t matched = 0;  // from the signal's first sample that is not 128
    std::int64_t signalStart = 0;
    bool complete = false;
    bool silentAfter = false;  // nothing but the mid level follows what matched
};
RecordingMatch matchRecording(const std::vector<std::uint8_t>& recording,
                              const std::vector<std::uint8_t>& signal);

}  // namespace tonemak::testing
