#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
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
    // Stops the server where it stands (SIGSTOP), as a hung server or a debugger would: its
    // socket still takes connections, and nothing answers them; thaw() lets it run on.
    void freeze() const;
    void thaw() const;
    // Removes the null sink, as unplugging the only sound card would; false when that fails.
    bool removeSink() const;

  private:
    std::string dir_;
    std::string address_;
    pid_t pid_ = -1;
};

// A socket that takes every connection and never replies, at an address PULSE_SERVER takes: a
// process of its own accepts and holds each connection and reads nothing. It ends with this
// object, or with the test that made it.
class SilentAudioServer {
  public:
    SilentAudioServer();  // throws std::runtime_error when the socket cannot be made
    ~SilentAudioServer();
    SilentAudioServer(const SilentAudioServer&) = delete;
    SilentAudioServer& operator=(const SilentAudioServer&) = delete;

    const std::string& address() const { return address_; }
    void useInThisProcess() const;

  private:
    std::string dir_;
    std::string address_;
    pid_t pid_ = -1;
};

// A server that takes the connection and never answers: the audio server frozen, or a socket of
// the test's own.
enum class Silence { FrozenServer, SilentSocket };
std::string silenceName(Silence silence);  // "FrozenServer", "SilentSocket"

// Makes this process's server one that does not answer, for as long as it lives: `server`
// frozen (and thawed at the end), or a silent socket of its own in its place.
class ServerSilence {
  public:
    ServerSilence(Silence silence, const AudioServer& server);
    ~ServerSilence();
    ServerSilence(const ServerSilence&) = delete;
    ServerSilence& operator=(const ServerSilence&) = delete;

  private:
    const AudioServer* frozen_ = nullptr;
    std::unique_ptr<SilentAudioServer> silent_;
};

// A server that answers its first client and then hangs: the first connection is passed through
// to `server`, every later one is taken and never replied to, as a server that answers a
// handshake and then hangs in opening a stream would. A process of its own, as above.
class FirstClientProxy {
  public:
    explicit FirstClientProxy(const AudioServer& server);
    ~FirstClientProxy();
    FirstClientProxy(const FirstClientProxy&) = delete;
    FirstClientProxy& operator=(const FirstClientProxy&) = delete;

    void useInThisProcess() const;
    // Waits until a second client has connected, at most `milliseconds`; false when none did.
    bool waitForSecondClient(int milliseconds) const;

  private:
    std::string dir_;
    std::string address_;
    pid_t pid_ = -1;
    int notices_ = -1;  // a byte for each client held without a reply
};

// Whether process `pid` holds a socket: a client of the audio server that has connected to it.
bool holdsSocket(pid_t pid);

// Records the null sink's monitor, sample for sample in the signal's own format, from
// construction to stop(). The sink plays its own silence when nothing plays to it, so the
// recording runs on the server's clock whatever the load on the machine: the constructor
// returns once the recorder is heard to record (throws std::runtime_error when it is not within
// half a minute), and stop() first waits for what was in flight to come through.
class MonitorRecording {
  public:
    explicit MonitorRecording(const AudioServer& server);
    ~MonitorRecording();
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    // Whether a sample other than the mid level has been recorded: something is playing.
    bool heardSignal() const;
    // Waits until heardSignal(), at most `milliseconds`; false when it did not come.
    bool waitForSignal(int milliseconds) const;
    // Records on for another half second of the server's output, then ends the recording.
    std::vector<std::uint8_t> stop();

  private:
    std::int64_t recordedSize() const;
    // Waits until the recording holds at least `size` samples, at most `milliseconds`.
    bool waitForSize(std::int64_t size, int milliseconds) const;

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
