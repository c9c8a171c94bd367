// tonemak-cli --play through a real audio server (tools/audio_server.sh), one of its own for
// each test: what the server played is recorded from its monitor and compared with the signal
// that the same command line writes as a WAV file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "decoder/tape_decoder.h"
#include "support/audio_server.h"
#include "support/test_support.h"

extern char** environ;

namespace tonemak {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::AudioServer;
using testing::matchRecording;
using testing::MonitorRecording;
using testing::readFile;
using testing::TempDir;

// How long a play may take to be heard: starting the program and its audio output takes a
// fraction of a second, many seconds on a loaded machine under the sanitizers.
constexpr int kStartMilliseconds = 30'000;

// tonemak-cli started in the background with its standard error in a file.
class CliProcess {
  public:
    CliProcess(const std::vector<std::string>& args, const std::string& errFile) {
        std::vector<std::string> all{TONEMAK_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        const int failed =
            ::posix_spawn(&pid_, TONEMAK_CLI, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0)
            pid_ = -1;
    }
    ~CliProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    void signal(int number) const { ::kill(pid_, number); }
    pid_t pid() const { return pid_; }
    // The exit status; 256 and the signal's number for a process that a signal ended.
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
};

std::string readText(const std::string& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

class CliPlay : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!AudioServer::available())
            GTEST_SKIP() << "no audio server on this machine";
        server_ = std::make_unique<AudioServer>();
        server_->useInThisProcess();
        input_ = dir_.file("HELLO.mzt");
        std::filesystem::copy_file(std::string(TONEMAK_EXAMPLES) + "/HELLO.mzt", input_);
    }

    // The samples the command line writes as a WAV file with `options`.
    Bytes writtenSignal(const std::vector<std::string>& options) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-q", "-o", dir_.file("written.wav"), input_});
        CliProcess write(args, dir_.file("write.err"));
        EXPECT_EQ(write.wait(), 0) << readText(dir_.file("write.err"));
        const Bytes file = readFile(dir_.file("written.wav"));
        return Bytes(file.begin() + 44, file.end());
    }

    TempDir dir_;
    std::string input_;
    std::unique_ptr<AudioServer> server_;
};

// With header and wave options, so that the play is shown to take them as the writer does.
TEST_F(CliPlay, PlaysWhatItWouldWriteSampleForSample) {
    const std::vector<std::string> options{"--baud", "1500",     "--copies", "--name",
                                           "PLAYED", "--volume", "80"};
    const Bytes signal = writtenSignal(options);
    MonitorRecording recording(*server_);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--play", input_});
    CliProcess play(args, dir_.file("play.err"));
    EXPECT_EQ(play.wait(), 0);
    const Bytes recorded = recording.stop();

    EXPECT_EQ(readText(dir_.file("play.err")), "");  // no terminal: no progress line
    const auto match = matchRecording(recorded, signal);
    ASSERT_TRUE(match.aligned);
    EXPECT_TRUE(match.complete) << match.matched << " of " << signal.size();
    EXPECT_TRUE(match.silentAfter);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("HELLO.wav")));  // nothing written

    // The machine's side: the recording read back by the decoder is the program, its header as
    // the options made it, both blocks clean.
    CliProcess tape({"-q", "--mzt", "--name", "PLAYED", "-o", dir_.file("expected.mzt"), input_},
                    dir_.file("tape.err"));
    ASSERT_EQ(tape.wait(), 0) << readText(dir_.file("tape.err"));
    TapeDecoder decoder(22'050);
    decoder.feed(std::span<const std::uint8_t>(recorded));
    decoder.finish();
    const std::vector<DecodedProgram> programs = decoder.takePrograms();
    ASSERT_EQ(programs.size(), 1u) << decoder.progressText();
    EXPECT_EQ(programs[0].image, readFile(dir_.file("expected.mzt")));
    EXPECT_EQ(programs[0].header.status, BlockStatus::Clean);
    EXPECT_EQ(programs[0].body.status, BlockStatus::Clean);
    EXPECT_EQ(programs[0].body.copiesRead, 2);  // --copies
}

// The fast loader's signal plays as --turbo writes it at the player's rate, for the machine
// named.
TEST_F(CliPlay, PlaysTheFastLoadersSignalAsItWouldWriteIt) {
    const Bytes signal = writtenSignal({"--turbo", "--machine", "mz80k", "--rate", "22050"});
    MonitorRecording recording(*server_);
    CliProcess play({"--turbo", "--machine", "mz80k", "--play", input_}, dir_.file("play.err"));
    EXPECT_EQ(play.wait(), 0) << readText(dir_.file("play.err"));
    const Bytes recorded = recording.stop();
    const auto match = matchRecording(recorded, signal);
    ASSERT_TRUE(match.aligned);
    EXPECT_TRUE(match.complete) << match.matched << " of " << signal.size();
    EXPECT_TRUE(match.silentAfter);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("HELLO.wav")));  // nothing written
}

TEST_F(CliPlay, CtrlCStopsInOrder) {
    const Bytes signal = writtenSignal({});
    MonitorRecording recording(*server_);
    CliProcess play({"--baud", "2000", "--play", input_}, dir_.file("play.err"));
    // Stopped a second into what the server plays, however long the start took.
    ASSERT_TRUE(recording.waitForSignal(kStartMilliseconds));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    play.signal(SIGINT);
    EXPECT_EQ(play.wait(), 130);
    const Bytes recorded = recording.stop();

    const std::string err = readText(dir_.file("play.err"));
    EXPECT_TRUE(err.starts_with("tonemak-cli: playing stopped at 0:0")) << err;
    EXPECT_TRUE(
        err.ends_with(" of 0:15\ntonemak-cli: stopped by signal 2 (Interrupt); nothing "
                      "was changed\n"))
        << err;
    const auto match = matchRecording(recorded, signal);
    ASSERT_TRUE(match.aligned);
    EXPECT_FALSE(match.complete);
    EXPECT_GT(match.matched, 0);
    EXPECT_TRUE(match.silentAfter);
}

// A player held up longer than the output is kept ahead (the process stopped for four seconds)
// leaves a gap in the signal, which is counted and told; the play itself goes on to its end.
TEST_F(CliPlay, AGapInTheSignalIsTold) {
    MonitorRecording recording(*server_);
    CliProcess play({"-q", "--play", input_}, dir_.file("play.err"));
    ASSERT_TRUE(recording.waitForSignal(kStartMilliseconds));
    play.signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    play.signal(SIGCONT);
    EXPECT_EQ(play.wait(), 0);
    EXPECT_EQ(readText(dir_.file("play.err")),
              "tonemak-cli: warning: the audio output ran dry 1 time before the end; the machine "
              "may not have read the program\n");
}

TEST_F(CliPlay, AServerKilledMidPlayIsReported) {
    MonitorRecording recording(*server_);
    CliProcess play({"-q", "--play", input_}, dir_.file("play.err"));
    ASSERT_TRUE(recording.waitForSignal(kStartMilliseconds));
    server_->kill();
    EXPECT_EQ(play.wait(), 1);
    EXPECT_EQ(readText(dir_.file("play.err")),
              "tonemak-cli: error 57: Device I/O error (the audio output went away)\n");
}

TEST_F(CliPlay, NoServerIsReported) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/tonemak/native", 1);
    CliProcess play({"--baud", "2000", "--play", input_}, dir_.file("play.err"));
    EXPECT_EQ(play.wait(), 1);
    EXPECT_EQ(readText(dir_.file("play.err")),
              "tonemak-cli: error 68: Device unavailable (no audio output)\n");
}

using Clock = std::chrono::steady_clock;

std::int64_t millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

using testing::Silence;

class CliPlaySilence : public CliPlay, public ::testing::WithParamInterface<Silence> {
  protected:
    void SetUp() override {
        CliPlay::SetUp();
        if (IsSkipped())
            return;
        silence_ = std::make_unique<testing::ServerSilence>(GetParam(), *server_);
    }
    void TearDown() override { silence_.reset(); }

    std::unique_ptr<testing::ServerSilence> silence_;
};

TEST_P(CliPlaySilence, AServerThatDoesNotAnswerIsReportedWithinSeconds) {
    const Clock::time_point started = Clock::now();
    CliProcess play({"-q", "--play", input_}, dir_.file("play.err"));
    EXPECT_EQ(play.wait(), 1);
    const std::int64_t took = millisecondsSince(started);

    EXPECT_EQ(readText(dir_.file("play.err")),
              "tonemak-cli: error 68: Device unavailable (the audio server does not answer)\n");
    // A second or two and the program's own start, not the half minute of the audio library.
    EXPECT_LT(took, 6'000) << took << " ms";
}

// Ctrl-C while the program waits for the server's answer: it has connected (it holds a socket)
// and nothing has come back.
TEST_P(CliPlaySilence, CtrlCEndsTheWaitForTheServerAtOnce) {
    CliProcess play({"--baud", "2000", "--play", input_}, dir_.file("play.err"));
    const Clock::time_point waiting = Clock::now();
    while (!testing::holdsSocket(play.pid()) && millisecondsSince(waiting) < kStartMilliseconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(testing::holdsSocket(play.pid()));
    const Clock::time_point interrupted = Clock::now();
    play.signal(SIGINT);
    EXPECT_EQ(play.wait(), 130);
    const std::int64_t took = millisecondsSince(interrupted);

    EXPECT_EQ(readText(dir_.file("play.err")),
              "tonemak-cli: playing stopped at 0:00 of 0:15\n"
              "tonemak-cli: stopped by signal 2 (Interrupt); nothing was changed\n");
    // A quarter of a second, with room for a loaded machine.
    EXPECT_LT(took, 1'000) << took << " ms";
}

INSTANTIATE_TEST_SUITE_P(Servers, CliPlaySilence,
                         ::testing::Values(Silence::FrozenServer, Silence::SilentSocket),
                         [](const auto& test) { return testing::silenceName(test.param); });

// Ctrl-C once the play runs and the server has stopped answering since: nothing the program does
// to stop waits for the server.
TEST_F(CliPlay, CtrlCEndsAPlayWhoseServerFroze) {
    MonitorRecording recording(*server_);
    CliProcess play({"-q", "--play", input_}, dir_.file("play.err"));
    ASSERT_TRUE(recording.waitForSignal(kStartMilliseconds));
    server_->freeze();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Clock::time_point interrupted = Clock::now();
    play.signal(SIGINT);
    EXPECT_EQ(play.wait(), 130);
    const std::int64_t took = millisecondsSince(interrupted);
    server_->thaw();

    const std::string err = readText(dir_.file("play.err"));
    EXPECT_TRUE(err.starts_with("tonemak-cli: playing stopped at 0:0")) << err;
    EXPECT_TRUE(err.ends_with(
        " of 0:15\ntonemak-cli: stopped by signal 2 (Interrupt); nothing was changed\n"))
        << err;
    EXPECT_LT(took, 1'000) << took << " ms";
}

// Ctrl-C while Qt Multimedia itself waits for a server that answered the program's question and
// then stopped answering: the loop cannot take the stop up, and the program ends all the same.
TEST_F(CliPlay, CtrlCEndsTheProgramWhileTheAudioOutputHoldsIt) {
    testing::FirstClientProxy proxy(*server_);
    proxy.useInThisProcess();
    CliProcess play({"--baud", "2000", "--play", input_}, dir_.file("play.err"));
    ASSERT_TRUE(proxy.waitForSecondClient(kStartMilliseconds));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Clock::time_point interrupted = Clock::now();
    play.signal(SIGINT);
    EXPECT_EQ(play.wait(), 130);
    const std::int64_t took = millisecondsSince(interrupted);

    EXPECT_EQ(readText(dir_.file("play.err")),
              "tonemak-cli: stopped by signal 2 (Interrupt) while the audio output held the "
              "program; nothing was changed\n");
    EXPECT_LT(took, 1'000) << took << " ms";
}

}  // namespace
}  // namespace tonemak
