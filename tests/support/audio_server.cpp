#include "support/audio_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

extern char** environ;

namespace tonemak::testing {

namespace {

constexpr std::int64_t kRecordingRate =
    22'050;  // the null sink's, as tools/audio_server.sh sets it

std::string freshFolder() {
    std::random_device rd;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        const std::filesystem::path path =
            base / ("tonemak-audio-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        if (std::filesystem::create_directory(path))
            return path.string();
    }
}

// Points this process's audio clients at `address`. A sink or source named by the caller's own
// session is not on that server.
void useServerAt(const std::string& address) {
    ::setenv("PULSE_SERVER", address.c_str(), 1);
    ::unsetenv("PULSE_SINK");
    ::unsetenv("PULSE_SOURCE");
}

// In a child just forked: it ends with its parent, at once when the parent has gone already.
// Only calls that are safe after a fork of a process with threads.
void endWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(0);
}

void endProcess(pid_t& pid, int signalNumber) {
    if (pid <= 0)
        return;
    ::kill(pid, signalNumber);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

// Whether `pid` still runs: a process that has ended but that nobody has reaped yet (the server is
// not our child) has ended.
bool running(pid_t pid) {
    if (::kill(pid, 0) != 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool waitUntilGone(pid_t pid, int milliseconds) {
    for (int waited = 0; running(pid); waited += 10) {
        if (waited >= milliseconds)
            return false;
        ::usleep(10'000);
    }
    return true;
}

}  // namespace

bool AudioServer::available() {
    const char* required = std::getenv("TONEMAK_REQUIRE_AUDIO");
    if (required != nullptr && std::string(required) == "1")
        return true;
    return std::system(
               "command -v pulseaudio >/dev/null 2>&1 && command -v parec >/dev/null "
               "2>&1") == 0;
}

AudioServer::AudioServer() : dir_(freshFolder()), address_("unix:" + dir_ + "/native") {
    // The script starts the server in the background, waits until it answers and prints its
    // process id; the server is the script's child, so it is reaped by whoever inherits it.
    const std::string command = std::string("'") + TONEMAK_AUDIO_SERVER_SCRIPT + "' start '" +
                                dir_ + "' " + std::to_string(::getpid());
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run " + command);
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = ::pclose(pipe);
    if (!read || status != 0)
        throw std::runtime_error("the audio server did not start (" + command + ")");
    pid_ = static_cast<pid_t>(std::atol(line));
}

AudioServer::~AudioServer() {
    // The server removes its own files as it ends: its folder goes once it has ended.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::kill(pid_, SIGCONT);  // a frozen server takes the end only once it runs
        if (!waitUntilGone(pid_, 10'000)) {
            ::kill(pid_, SIGKILL);
            waitUntilGone(pid_, 2'000);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void AudioServer::useInThisProcess() const {
    useServerAt(address_);
}

void AudioServer::kill() {
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
    // Not our child: wait until it is gone.
    if (pid_ > 0)
        waitUntilGone(pid_, 2'000);
    pid_ = -1;
}

void AudioServer::freeze() const {
    if (pid_ > 0)
        ::kill(pid_, SIGSTOP);
}

void AudioServer::thaw() const {
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
}

bool AudioServer::removeSink() const {
    const std::string command =
        "pactl --server='" + address_ + "' unload-module module-null-sink >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

namespace {

sockaddr_un socketName(const std::string& path) {
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    if (path.size() >= sizeof name.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(name.sun_path, path.c_str(), path.size() + 1);
    return name;
}

int listenAt(const std::string& path) {
    const sockaddr_un name = socketName(path);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<const sockaddr*>(&name), sizeof name) != 0 ||
        ::listen(listener, 16) != 0) {
        if (listener >= 0)
            ::close(listener);
        throw std::runtime_error("cannot listen on " + path);
    }
    return listener;
}

// Copies what one end has to the other; false once it has closed.
bool pass(int from, int to) {
    char buffer[4096];
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got <= 0)
        return got < 0 && errno == EINTR;
    for (ssize_t sent = 0; sent < got;) {
        const ssize_t put = ::write(to, buffer + sent, static_cast<std::size_t>(got - sent));
        if (put <= 0)
            return false;
        sent += put;
    }
    return true;
}

}  // namespace

SilentAudioServer::SilentAudioServer() : dir_(freshFolder()), address_("unix:" + dir_ + "/native") {
    const int listener = listenAt(dir_ + "/native");
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        endWithParent(parent);
        for (;;) {
            if (::accept(listener, nullptr, nullptr) < 0 && errno != EINTR)
                ::pause();
        }
    }
    ::close(listener);
    if (pid_ < 0)
        throw std::runtime_error("cannot fork the silent server");
}

SilentAudioServer::~SilentAudioServer() {
    endProcess(pid_, SIGKILL);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void SilentAudioServer::useInThisProcess() const {
    useServerAt(address_);
}

FirstClientProxy::FirstClientProxy(const AudioServer& server)
    : dir_(freshFolder()), address_("unix:" + dir_ + "/native") {
    const sockaddr_un upstreamName = socketName(server.address().substr(5));  // after "unix:"
    const int listener = listenAt(dir_ + "/native");
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ::close(listener);
        throw std::runtime_error("cannot make a pipe");
    }
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        endWithParent(parent);
        ::close(pipeEnds[0]);
        int client = -1;
        int upstream = -1;
        bool answered = false;
        for (;;) {
            pollfd ends[3] = {{listener, POLLIN, 0}, {client, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (::poll(ends, 3, -1) < 0)
                continue;
            if ((ends[0].revents & POLLIN) != 0) {
                const int taken = ::accept(listener, nullptr, nullptr);
                if (taken >= 0 && !answered) {
                    answered = true;
                    client = taken;
                    upstream = ::socket(AF_UNIX, SOCK_STREAM, 0);
                    if (::connect(upstream, reinterpret_cast<const sockaddr*>(&upstreamName),
                                  sizeof upstreamName) != 0)
                        ::_exit(1);
                } else if (taken >= 0) {
                    const char notice = 1;
                    if (::write(pipeEnds[1], &notice, 1) != 1)
                        ::_exit(1);
                }
            }
            const bool clientEnded =
                (ends[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !pass(client, upstream);
            const bool upstreamEnded =
                (ends[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !pass(upstream, client);
            if (clientEnded || upstreamEnded) {
                ::close(client);
                ::close(upstream);
                client = -1;
                upstream = -1;
            }
        }
    }
    ::close(listener);
    ::close(pipeEnds[1]);
    notices_ = pipeEnds[0];
    if (pid_ < 0)
        throw std::runtime_error("cannot fork the proxy");
}

FirstClientProxy::~FirstClientProxy() {
    endProcess(pid_, SIGKILL);
    if (notices_ >= 0)
        ::close(notices_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void FirstClientProxy::useInThisProcess() const {
    useServerAt(address_);
}

bool FirstClientProxy::waitForSecondClient(int milliseconds) const {
    pollfd notice{notices_, POLLIN, 0};
    return ::poll(&notice, 1, milliseconds) == 1 && (notice.revents & POLLIN) != 0;
}

bool holdsSocket(pid_t pid) {
    // The folder changes while it is read (the process opens and closes files): an entry that
    // has gone is skipped, and one that is missed is seen at the caller's next look.
    std::error_code ec;
    std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", ec);
    for (; !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
        std::error_code linkError;
        const std::filesystem::path target =
            std::filesystem::read_symlink(entry->path(), linkError);
        if (!linkError && target.string().starts_with("socket:"))
            return true;
    }
    return false;
}

MonitorRecording::MonitorRecording(const AudioServer& server)
    : file_(std::filesystem::temp_directory_path() /
            ("tonemak-recording-" + std::to_string(::getpid()) + "-" +
             std::to_string(std::random_device{}()))) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string serverOption = "--server=" + server.address();
    const char* const argv[] = {"parec",
                                serverOption.c_str(),
                                "--device=tonemak_null.monitor",
                                "--format=u8",
                                "--rate=22050",
                                "--channels=1",
                                "--latency-msec=20",
                                nullptr};
    const int failed =
        ::posix_spawnp(&pid_, "parec", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start parec");
    // The recorder is connected once the sink's silence comes in: on a loaded machine that can
    // take longer than any fixed wait, and a recording that began late would miss the signal's
    // start.
    if (!waitForSize(1, 30'000)) {
        endProcess(pid_, SIGKILL);
        throw std::runtime_error("the recorder of the audio server's output did not start");
    }
}

MonitorRecording::~MonitorRecording() {
    endProcess(pid_, SIGKILL);
    std::error_code ec;
    std::filesystem::remove(file_, ec);
}

std::int64_t MonitorRecording::recordedSize() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

bool MonitorRecording::waitForSize(std::int64_t size, int milliseconds) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (recordedSize() < size) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::usleep(10'000);
    }
    return true;
}

bool MonitorRecording::heardSignal() const {
    std::ifstream in(file_, std::ios::binary);
    return std::any_of(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
                       [](char c) { return static_cast<std::uint8_t>(c) != 128; });
}

bool MonitorRecording::waitForSignal(int milliseconds) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!heardSignal()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::usleep(20'000);
    }
    return true;
}

std::vector<std::uint8_t> MonitorRecording::stop() {
    // What the server played last is still on its way to the recorder; half a second more of
    // the sink's output brings it in, counted in samples rather than waited for by the clock.
    // Should the recorder stall, the recording is taken as it stands and the comparison tells.
    waitForSize(recordedSize() + kRecordingRate / 2, 15'000);
    endProcess(pid_, SIGTERM);
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RecordingMatch matchRecording(const std::vector<std::uint8_t>& recording,
                              const std::vector<std::uint8_t>& signal) {
    RecordingMatch match;
    const auto notMid = [](std::uint8_t sample) { return sample != 128; };
    const auto signalStart = std::find_if(signal.begin(), signal.end(), notMid);
    const auto recordingStart = std::find_if(recording.begin(), recording.end(), notMid);
    if (signalStart == signal.end() || recordingStart == recording.end())
        return match;
    match.aligned = true;
    match.signalStart = signalStart - signal.begin();
    auto s = signalStart;
    auto r = recordingStart;
    while (s != signal.end() && r != recording.end() && *s == *r) {
        ++s;
        ++r;
    }
    match.matched = s - signalStart;
    match.complete = s == signal.end();
    match.silentAfter = std::all_of(r, recording.end(), [](std::uint8_t v) { return v == 128; });
    return match;
}

std::string silenceName(Silence silence) {
    return silence == Silence::FrozenServer ? "FrozenServer" : "SilentSocket";
}

ServerSilence::ServerSilence(Silence silence, const AudioServer& server) {
    if (silence == Silence::FrozenServer) {
        server.freeze();
        frozen_ = &server;
    } else {
        silent_ = std::make_unique<SilentAudioServer>();
        silent_->useInThisProcess();
    }
}

ServerSilence::~ServerSilence() {
    if (frozen_)
        frozen_->thaw();
}

}  // namespace tonemak::testing
