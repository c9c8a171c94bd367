// tonemak-cli's outputs as a shell script meets them: stopped by a signal in the middle of a write
// or while blocked on a named pipe, written to the standard output, a pipe closed early, a file
// size limit, and two runs writing one file while something reads it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "reliability_support.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using reliability::readText;
using reliability::startCli;
using reliability::waitForExit;
using testing::entriesOf;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kEarlier = "an earlier output";

// A tape image with a body of `bodyBytes` random bytes and a Size that counts them.
void writeProgram(const std::string& path, std::size_t bodyBytes) {
    std::mt19937 random(7);
    Bytes image(128 + bodyBytes);
    image[0] = 0x01;
    const char name[] = "GAME\r";
    std::memcpy(image.data() + 1, name, 5);
    image[18] = static_cast<std::uint8_t>(bodyBytes & 0xFF);
    image[19] = static_cast<std::uint8_t>(bodyBytes >> 8);
    for (std::size_t i = 128; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(random() & 0xFF);
    writeFile(path, image);
}

// The first name in `folder` that starts with `prefix`, once it holds at least `bytes` bytes.
bool waitForTemporary(const std::string& folder, const std::string& prefix, std::uintmax_t bytes,
                      pid_t writer) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        for (const std::string& name : entriesOf(folder)) {
            std::error_code ec;
            if (name.rfind(prefix, 0) == 0 &&
                std::filesystem::file_size(folder + "/" + name, ec) >= bytes)
                return true;
        }
        if (::kill(writer, 0) != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

struct StopSignal {
    int number;
    const char* name;
    int exitCode;
};

const StopSignal kStopSignals[] = {
    {SIGINT, "Interrupt", 130},
    {SIGTERM, "Terminated", 143},
    {SIGHUP, "Hangup", 129},
};

class StoppedMidWrite : public ::testing::TestWithParam<StopSignal> {};

TEST_P(StoppedMidWrite, ExitsWithTheSignalAndReplacesNothing) {
    const StopSignal& s = GetParam();
    TempDir dir;
    const std::string folder = dir.path().string();
    writeProgram(dir.file("GAME.mzt"), 64'437);
    writeFile(dir.file("OUT.wav"), std::string(kEarlier));
    // At 150 baud the signal is about 90 MB: long enough to be caught in the middle.
    const pid_t cli = startCli({"-q", "--baud", "150", "-o", "OUT.wav", "GAME.mzt"}, folder,
                               dir.file("out"), dir.file("err"));
    ASSERT_TRUE(waitForTemporary(folder, ".OUT.wav.", 1'000'000, cli)) << readText(dir.file("err"));
    ASSERT_EQ(::kill(cli, s.number), 0);
    EXPECT_EQ(waitForExit(cli), s.exitCode);
    // 150 baud is a rate no machine loads, which even a quiet run is warned of.
    EXPECT_EQ(readText(dir.file("err")),
              "tonemak-cli: warning: no machine in the table loads 150 baud; they load 1200 to "
              "1600 or 2000 baud\ntonemak-cli: stopped by signal " +
                  std::to_string(s.number) + " (" + s.name + "); nothing was changed\n");
    EXPECT_EQ(readText(dir.file("OUT.wav")), kEarlier);
    EXPECT_EQ(entriesOf(folder), (std::vector<std::string>{"GAME.mzt", "OUT.wav", "err", "out"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedMidWrite, ::testing::ValuesIn(kStopSignals),
                         [](const auto& row) { return std::string(row.param.name); });

// A named pipe that nobody reads: the open waits for a reader, or, with a reader that reads
// nothing, the write waits once the pipe is full. Either wait ends with the signal.
class StoppedOnAPipe : public ::testing::TestWithParam<std::tuple<StopSignal, bool>> {};

TEST_P(StoppedOnAPipe, EndsTheWait) {
    const auto& [s, withReader] = GetParam();
    TempDir dir;
    const std::string folder = dir.path().string();
    writeProgram(dir.file("GAME.mzt"), 2'000);
    ASSERT_EQ(::mkfifo(dir.file("pipe.wav").c_str(), 0600), 0);
    int reader = -1;
    if (withReader)
        reader = ::open(dir.file("pipe.wav").c_str(), O_RDONLY | O_NONBLOCK);
    const pid_t cli =
        startCli({"-q", "-o", "pipe.wav", "GAME.mzt"}, folder, dir.file("out"), dir.file("err"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(cli, 0), 0) << "tonemak-cli did not wait: " << readText(dir.file("err"));
    ASSERT_EQ(::kill(cli, s.number), 0);
    EXPECT_EQ(waitForExit(cli), s.exitCode);
    EXPECT_EQ(readText(dir.file("err")), "tonemak-cli: stopped by signal " +
                                             std::to_string(s.number) + " (" + s.name +
                                             "); the output is incomplete\n");
    if (reader >= 0)
        ::close(reader);
    EXPECT_EQ(entriesOf(folder), (std::vector<std::string>{"GAME.mzt", "err", "out", "pipe.wav"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedOnAPipe,
                         ::testing::Combine(::testing::ValuesIn(kStopSignals), ::testing::Bool()),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    (std::get<1>(row.param) ? "WhileWriting" : "WhileOpening");
                         });

// ---- the loaded input ----

TEST(CliOutputOverTheInput, IsRefusedUnlessATapeImageIsSavedBack) {
    TempDir dir;
    const std::string folder = dir.path().string();
    writeProgram(dir.file("SELF.mzt"), 500);
    const std::string before = readText(dir.file("SELF.mzt"));
    const reliability::CliRun wav =
        reliability::runCli({"-q", "-o", "SELF.mzt", "SELF.mzt"}, folder);
    EXPECT_EQ(wav.exitCode, 1);
    EXPECT_EQ(wav.err,
              "tonemak-cli: error 75: Path/File access error (the output would overwrite "
              "the loaded input file; nothing was changed): SELF.mzt\n");
    EXPECT_EQ(readText(dir.file("SELF.mzt")), before);

    const reliability::CliRun back = reliability::runCli(
        {"-q", "--mzt", "--name", "NEW\\r", "-o", "SELF.mzt", "SELF.mzt"}, folder);
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(readText(dir.file("SELF.mzt")).substr(1, 4), "NEW\r");
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"SELF.mzt"});
}

// ---- the standard output ----

TEST(CliStandardOutput, CarriesTheSignalWithItsSizesThroughAPipe) {
    TempDir dir;
    const std::string folder = dir.path().string();
    writeProgram(dir.file("GAME.mzt"), 3'000);
    for (const bool mzt : {false, true}) {
        SCOPED_TRACE(mzt ? "tape image" : "signal");
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);  // the child keeps only its standard output
        std::vector<std::string> args{"-q", "-o", "-", "GAME.mzt"};
        if (mzt)
            args.insert(args.begin(), "--mzt");
        const pid_t cli = startCli(args, folder, "", dir.file("err"), fds[1]);
        ::close(fds[1]);
        Bytes piped;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            piped.insert(piped.end(), buffer, buffer + n);
        ::close(fds[0]);
        EXPECT_EQ(waitForExit(cli), 0) << readText(dir.file("err"));
        EXPECT_EQ(readText(dir.file("err")), "");

        std::vector<std::string> fileArgs{"-q", "-o", "file.out", "GAME.mzt"};
        if (mzt)
            fileArgs.insert(fileArgs.begin(), "--mzt");
        EXPECT_EQ(reliability::runCli(fileArgs, folder).exitCode, 0);
        EXPECT_EQ(piped, readFile(dir.file("file.out")));
        std::filesystem::remove(dir.file("file.out"));
    }
}

TEST(CliStandardOutput, AReaderThatStopsEarlyEndsTheRunCleanly) {
    TempDir dir;
    const std::string folder = dir.path().string();
    writeProgram(dir.file("GAME.mzt"), 20'000);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);  // the child keeps only its standard output
    const pid_t cli = startCli({"-q", "-o", "-", "GAME.mzt"}, folder, "", dir.file("err"), fds[1]);
    ::close(fds[1]);
    char header[44];
    ASSERT_EQ(::read(fds[0], header, sizeof header), 44);
    ::close(fds[0]);  // like `| head -c 44`
    EXPECT_EQ(waitForExit(cli), 0);
    EXPECT_EQ(readText(dir.file("err")), "");
}

// ---- a limit on the size of files ----

void limitFilesTo100000Bytes() {
    const rlimit limit{100'000, 100'000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(CliFileSizeLimit, IsAnErrorThatReplacesNothing) {
    TempDir dir;
    const std::string folder = dir.path().string();
    writeProgram(dir.file("GAME.mzt"), 1'000);
    writeFile(dir.file("GAME.wav"), std::string(kEarlier));
    const pid_t cli = startCli({"-q", "GAME.mzt"}, folder, dir.file("out"), dir.file("err"), -1,
                               limitFilesTo100000Bytes);
    EXPECT_EQ(waitForExit(cli), 1);
    EXPECT_EQ(readText(dir.file("err")),
              "tonemak-cli: error 61: Disk full (File too large; nothing was changed): GAME.wav\n");
    EXPECT_EQ(readText(dir.file("GAME.wav")), kEarlier);
    EXPECT_EQ(entriesOf(folder), (std::vector<std::string>{"GAME.mzt", "GAME.wav", "err", "out"}));
}

// ---- two writers and a reader ----

TEST(CliConcurrentWriters, TheFileIsAlwaysOneWholeOutput) {
    TempDir dir;
    const std::string folder = dir.path().string();
    writeProgram(dir.file("GAME.mzt"), 6'000);
    // What each writer gives on its own.
    ASSERT_EQ(
        reliability::runCli({"-q", "--baud", "1200", "-o", "A.wav", "GAME.mzt"}, folder).exitCode,
        0);
    ASSERT_EQ(
        reliability::runCli({"-q", "--baud", "2000", "-o", "B.wav", "GAME.mzt"}, folder).exitCode,
        0);
    const std::string a = readText(dir.file("A.wav"));
    const std::string b = readText(dir.file("B.wav"));
    ASSERT_NE(a, b);
    writeFile(dir.file("OUT.wav"), std::string(kEarlier));

    for (int round = 0; round < 3; ++round) {
        std::vector<pid_t> writers;
        for (const char* baud : {"1200", "2000", "1200", "2000"})
            writers.push_back(startCli({"-q", "--baud", baud, "-o", "OUT.wav", "GAME.mzt"}, folder,
                                       "/dev/null", "/dev/null"));
        std::size_t running = writers.size();
        while (running > 0) {
            const std::string seen = readText(dir.file("OUT.wav"));
            EXPECT_TRUE(seen == kEarlier || seen == a || seen == b)
                << "a reader saw " << seen.size() << " bytes that are no whole output";
            for (pid_t& writer : writers) {
                int status = 0;
                if (writer > 0 && ::waitpid(writer, &status, WNOHANG) == writer) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                    writer = 0;
                    --running;
                }
            }
        }
    }
    const std::string last = readText(dir.file("OUT.wav"));
    EXPECT_TRUE(last == a || last == b);
    EXPECT_EQ(entriesOf(folder),
              (std::vector<std::string>{"A.wav", "B.wav", "GAME.mzt", "OUT.wav"}));
}

}  // namespace
}  // namespace tonemak
