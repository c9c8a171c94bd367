// tonemak-cli with several inputs, --tape, and what it says around a run: the line that names
// what was written, the note on the default baud rate, the warning for a rate no machine loads,
// and the standard output that is a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/test_signals.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using testing::cli;
using testing::CliRun;
using testing::imageBytes;
using testing::makeProgram;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

using Bytes = std::vector<std::uint8_t>;

// Two programs of different lengths and names, as tape images in `dir`.
void writePrograms(const TempDir& dir) {
    writeFile(dir.file("ONE.mzt"), imageBytes(makeProgram(300, 1, "ONE")));
    writeFile(dir.file("TWO.mzt"), imageBytes(makeProgram(40, 2, "TWO")));
}

std::uint32_t word32(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// The tape time the "wrote" line gives for a WAV file of `fileBytes`, worked out here on its own:
// 22,050 samples a second after a 44-byte header, to the nearest second.
std::string tapeTime(std::size_t fileBytes) {
    const long seconds = std::lround(static_cast<double>(fileBytes - 44) / 22050.0);
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    return std::to_string(seconds / 60) + " min" +
           (seconds % 60 != 0 ? " " + std::to_string(seconds % 60) + " s" : "");
}

const char* const kNote =
    "tonemak-cli: note: 2000 baud is the MZ-80B family's (MZ-80B, MZ-2000 and MZ-2500); for "
    "another machine give --machine NAME (mz80k, mz80a, mz700, mz800 or mz1500 at 1200 baud), or "
    "--baud RATE\n";

TEST(CliBatch, EachInputIsWrittenBesideItselfAsItWouldBeAlone) {
    TempDir dir;
    writePrograms(dir);
    const std::string folder = dir.path().string();
    ASSERT_EQ(cli("-q --baud 1200 -o ONE-alone.wav ONE.mzt", folder).status, 0);
    ASSERT_EQ(cli("-q --baud 1200 -o TWO-alone.wav TWO.mzt", folder).status, 0);

    const CliRun run = cli("-q --baud 1200 ONE.mzt TWO.mzt", folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.file("ONE.wav")), readFile(dir.file("ONE-alone.wav")));
    EXPECT_EQ(readFile(dir.file("TWO.wav")), readFile(dir.file("TWO-alone.wav")));
}

TEST(CliBatch, AFailedInputDoesNotStopTheOthers) {
    TempDir dir;
    writePrograms(dir);
    writeFile(dir.file("notes.txt"), std::string("not a program"));
    const CliRun run = cli("-q ONE.mzt missing.mzt notes.txt TWO.mzt", dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tonemak-cli: error 53: File not found (No such file or directory): missing.mzt\n"
              "tonemak-cli: error: notes.txt is not a .mzt, .mzf, .m12, .dat or .hex file, nor a "
              ".wav, .flac, .ogg, .oga, .opus, .mp3, .aiff or .aif recording\n"
              "tonemak-cli: 2 of 4 inputs failed: missing.mzt, notes.txt\n");
    EXPECT_FALSE(readFile(dir.file("ONE.wav")).empty());
    EXPECT_FALSE(readFile(dir.file("TWO.wav")).empty());
}

TEST(CliBatch, InfoTakesSeveralFiles) {
    TempDir dir;
    writePrograms(dir);
    const std::string folder = dir.path().string();
    const CliRun one = cli("--info ONE.mzt", folder);
    const CliRun two = cli("--info TWO.mzt", folder);
    const CliRun both = cli("--info ONE.mzt TWO.mzt", folder);
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, "input: ONE.mzt\n" + one.out + "\ninput: TWO.mzt\n" + two.out);
}

TEST(CliBatch, OptionsForOneOutputAreUsageErrorsWithSeveralInputs) {
    TempDir dir;
    writePrograms(dir);
    const struct {
        const char* args;
        const char* err;
    } rows[] = {
        {"-o OUT.wav ONE.mzt TWO.mzt",
         "-o names one output, and 2 inputs were given: each is written beside itself, or all "
         "are joined into one recording with --tape FILE\n"},
        {"--name GAME ONE.mzt TWO.mzt",
         "--name edits one program's header, and 2 inputs were given\n"},
        {"--exec-adr 0 ONE.mzt TWO.mzt",
         "--exec-adr edits one program's header, and 2 inputs were given\n"},
        {"--play ONE.mzt TWO.mzt", "--play plays one program, and 2 inputs were given\n"},
    };
    for (const auto& row : rows) {
        const CliRun run = cli(std::string("-q ") + row.args, dir.path().string());
        EXPECT_EQ(run.status, 2) << row.args;
        EXPECT_EQ(run.err, std::string(row.err) + "Run with --help for more information.\n")
            << row.args;
        EXPECT_EQ(testing::entriesOf(dir.path().string()),
                  (std::vector<std::string>{"ONE.mzt", "TWO.mzt"}))
            << row.args;
    }
    for (const char* args : {"--tape OUT.wav -o X.wav ONE.mzt", "--tape OUT.wav --mzt ONE.mzt",
                             "--tape OUT.wav --info ONE.mzt", "--tape OUT.wav --play ONE.mzt",
                             "--tape OUT.wav --mti ONE.mzt"}) {
        EXPECT_EQ(cli(args, dir.path().string()).status, 2) << args;
    }
}

// The recording of several programs is each one's signal as it would be written alone, one
// after another under one WAV header; the decoder finds them all in it, in order.
TEST(CliBatch, TapeJoinsTheProgramsInOrder) {
    TempDir dir;
    writePrograms(dir);
    const std::string folder = dir.path().string();
    ASSERT_EQ(cli("-q --machine mz700 --copies -o ONE-alone.wav ONE.mzt", folder).status, 0);
    ASSERT_EQ(cli("-q --machine mz700 --copies -o TWO-alone.wav TWO.mzt", folder).status, 0);
    const Bytes one = readFile(dir.file("ONE-alone.wav"));
    const Bytes two = readFile(dir.file("TWO-alone.wav"));

    const CliRun run = cli("--machine mz700 --copies --tape TAPE.wav TWO.mzt ONE.mzt", folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes tape = readFile(dir.file("TAPE.wav"));
    ASSERT_EQ(tape.size(), one.size() + two.size() - 44);
    EXPECT_EQ(word32(tape, 4), tape.size() - 8);    // RIFF chunk size
    EXPECT_EQ(word32(tape, 40), tape.size() - 44);  // data chunk size
    EXPECT_TRUE(std::equal(tape.begin(), tape.begin() + 4, two.begin()));
    EXPECT_TRUE(std::equal(tape.begin() + 8, tape.begin() + 40, two.begin() + 8));
    EXPECT_TRUE(std::equal(two.begin() + 44, two.end(), tape.begin() + 44));
    EXPECT_TRUE(std::equal(one.begin() + 44, one.end(), tape.end() - std::ssize(one) + 44));
    // Three seconds of silence between the two: the first one's two seconds after its body, the
    // second one's second before its leader.
    const auto junction = tape.begin() + static_cast<std::ptrdiff_t>(two.size());
    EXPECT_TRUE(std::all_of(junction - 44100, junction + 22050,
                            [](std::uint8_t sample) { return sample == 128; }));
    EXPECT_EQ(run.err,
              "wrote TAPE.wav: " + tapeTime(tape.size()) + " of tape at 1200 baud, 2 programs\n");

    // Read back, it gives what each signal alone gives, in the order of the inputs.
    const CliRun decoded = cli("-q TAPE.wav ONE-alone.wav TWO-alone.wav", folder);
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(readFile(dir.file("TAPE-1.mzt")), readFile(dir.file("TWO-alone.mzt")));
    EXPECT_EQ(readFile(dir.file("TAPE-2.mzt")), readFile(dir.file("ONE-alone.mzt")));
    EXPECT_EQ(readFile(dir.file("ONE-alone.mzt")).size(), 428u);
}

// --verify reads every program of the joined tape back.
TEST(CliBatch, TapeVerifiesEveryProgram) {
    TempDir dir;
    writePrograms(dir);
    const struct {
        const char* args;
        int status;
        const char* out;
        const char* err;
    } rows[] = {
        {"--machine mz700 --copies --tape TAPE.wav ONE.mzt TWO.mzt", 0,
         "verified: TAPE.wav gives back the headers and bodies of its 2 programs, read sampled "
         "350 and 366 us after each rising edge, as mz700 does\n",
         ""},
        {"--baud 1200 --tape TAPE.wav TWO.mzt", 0,
         "verified: TAPE.wav gives back its header and body, read as the decoder reads it, not "
         "with a machine's timing (--machine NAME reads it as that machine "
         "does)\n",
         ""},
        {"--baud 1200 --volume 0 --tape TAPE.wav ONE.mzt TWO.mzt", 1, "",
         "tonemak-cli: verify: TAPE.wav: read back 0 programs of the 2 written\n"},
        {"--baud 1200 --tape - ONE.mzt TWO.mzt >/dev/null", 1, "",
         "tonemak-cli: error 380: Invalid property value (--verify reads the file back, and the "
         "standard output cannot be read)\n"},
    };
    for (const auto& row : rows) {
        const CliRun run = cli(std::string("-q --verify ") + row.args, dir.path().string());
        EXPECT_EQ(run.status, row.status) << row.args << ": " << run.err;
        EXPECT_EQ(run.out, row.out) << row.args;
        EXPECT_EQ(run.err, row.err) << row.args;
    }
}

TEST(CliBatch, TapeWritesNothingWhenAnInputFails) {
    TempDir dir;
    writePrograms(dir);
    const struct {
        const char* args;
        const char* err;
    } rows[] = {
        {"--tape TAPE.wav ONE.mzt missing.mzt TWO.mzt",
         "tonemak-cli: error 53: File not found (No such file or directory): missing.mzt\n"},
        {"--tape ONE.mzt ONE.mzt TWO.mzt",
         "tonemak-cli: error 75: Path/File access error (the output would overwrite the loaded "
         "input file; nothing was changed): ONE.mzt\n"},
    };
    for (const auto& row : rows) {
        const CliRun run = cli(std::string("-q --baud 1200 ") + row.args, dir.path().string());
        EXPECT_EQ(run.status, 1) << row.args;
        EXPECT_EQ(run.err, row.err) << row.args;
        EXPECT_EQ(testing::entriesOf(dir.path().string()),
                  (std::vector<std::string>{"ONE.mzt", "TWO.mzt"}))
            << row.args;
    }
    EXPECT_EQ(readFile(dir.file("ONE.mzt")), imageBytes(makeProgram(300, 1, "ONE")));
}

// The last line names the output and how long it plays; the figures are the file's own.
TEST(CliBatch, TheLastLineSaysWhatWasWritten) {
    TempDir dir;
    // Sixteen kilobytes of one bits: long enough a tape to be counted in minutes.
    writeFile(dir.file("LONG.dat"), Bytes(16 * 1024, 0xFF));
    writeFile(dir.file("ONE.mzt"), imageBytes(makeProgram(300, 1, "ONE")));
    const std::string folder = dir.path().string();

    const CliRun longRun = cli("--baud 1200 LONG.dat", folder);
    ASSERT_EQ(longRun.status, 0) << longRun.err;
    const std::string longTime = tapeTime(readFile(dir.file("LONG.wav")).size());
    EXPECT_NE(longTime.find(" min "), std::string::npos) << longTime;
    EXPECT_EQ(longRun.err, "wrote LONG.wav: " + longTime + " of tape at 1200 baud\n");

    const CliRun shortRun = cli("--machine mz80b --high-compress ONE.mzt", folder);
    ASSERT_EQ(shortRun.status, 0) << shortRun.err;
    EXPECT_EQ(shortRun.err, "wrote ONE.wav: " + tapeTime(readFile(dir.file("ONE.wav")).size()) +
                                " of tape at 2100 baud\n");

    const CliRun image = cli("--mzt -o COPY.mzt ONE.mzt", folder);
    ASSERT_EQ(image.status, 0) << image.err;
    EXPECT_EQ(image.err, "wrote COPY.mzt: tape image of 428 bytes\n");
    EXPECT_EQ(readFile(dir.file("COPY.mzt")).size(), 428u);

    const CliRun piped = cli("--baud 1200 -o - ONE.mzt", folder);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "wrote the standard output: " + tapeTime(piped.out.size()) +
                             " of tape at 1200 baud\n");

    EXPECT_EQ(cli("-q --baud 1200 ONE.mzt", folder).err, "");
}

TEST(CliBatch, TheDefaultRateIsNamedForWhatItIs) {
    TempDir dir;
    writePrograms(dir);
    const struct {
        const char* args;
        bool note;
    } rows[] = {
        {"ONE.mzt", true},
        {"ONE.mzt TWO.mzt", true},  // once for the run
        {"--tape TAPE.wav ONE.mzt TWO.mzt", true},
        {"-q ONE.mzt", false},
        {"--baud 2000 ONE.mzt", false},
        {"--machine mz2000 ONE.mzt", false},
        {"--mzt -o COPY.mzt ONE.mzt", false},
        {"--info ONE.mzt", false},  // which prints the rate itself
    };
    for (const auto& row : rows) {
        const CliRun run = cli(row.args, dir.path().string());
        EXPECT_EQ(run.status, 0) << row.args << ": " << run.err;
        EXPECT_EQ(run.err.starts_with(kNote), row.note) << row.args << ": " << run.err;
        EXPECT_EQ(run.err.find(kNote, 1), std::string::npos) << row.args << ": " << run.err;
    }
}

TEST(CliBatch, ARateNoMachineLoadsIsWarnedOf) {
    TempDir dir;
    writePrograms(dir);
    const std::string warning =
        "tonemak-cli: warning: no machine in the table loads 99999 baud; they load 1200 to 1600 "
        "or 2000 baud\n";
    const struct {
        const char* args;
        std::string err;
    } rows[] = {
        {"--baud 99999 ONE.mzt TWO.mzt", warning},  // once, and even with -q
        {"--baud 99999 --tape TAPE.wav ONE.mzt", warning},
        {"--baud 1500 ONE.mzt", ""},
        {"--baud 1800 ONE.mzt",
         "tonemak-cli: warning: no machine in the table loads 1800 baud; they load 1200 to 1600 "
         "or 2000 baud\n"},
        {"--baud 99999 --mzt ONE.mzt", ""},  // no signal
        {"--baud 0 ONE.mzt",
         "tonemak-cli: error 11: Division by zero (the baud rate \"0\" reads as 0)\n"},
    };
    for (const auto& row : rows) {
        const CliRun run = cli(std::string("-q ") + row.args, dir.path().string());
        EXPECT_EQ(run.err, row.err) << row.args;
    }
}

// What reached a terminal that was a run's standard output (or, with `stream` 2, its standard
// error, the standard output then going to a file that `out` holds), and how the run ended.
CliRun cliOnTerminal(const std::vector<std::string>& args, const std::string& folder,
                     int stream = 1) {
    CliRun run;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no terminal: " << std::strerror(errno);
        return run;
    }
    const std::string terminal = ::ptsname(master);
    TempDir captures;
    const std::string errFile = captures.file("err");
    std::vector<std::string> all{TONEMAK_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::dup2(stream == 1 ? out : err, 1);
        ::dup2(stream == 1 ? err : out, 2);
        ::dup2(in, 0);
        ::execv(TONEMAK_CLI, argv.data());
        ::_exit(127);
    }
    // Read as it runs: a terminal holds only a few kilobytes, and a full one would hold the run.
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    int status = 0;
    for (bool ended = false; !ended;) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        ssize_t n;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0)
            run.out.append(buffer, static_cast<std::size_t>(n));
        if (!ended)
            ::usleep(1000);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(master);
    const Bytes errBytes = readFile(errFile);
    run.err.assign(errBytes.begin(), errBytes.end());
    return run;
}

// The body's bar is drawn from the figure the core hands over: as many of its 30 cells filled as
// the share it shows, rounded, up to the full bar at 100.0%.
TEST(CliBatch, TheBodysBarOnATerminalShowsItsFigure) {
    TempDir dir;
    writePrograms(dir);
    const CliRun run =
        cliOnTerminal({"--baud", "1200", "-o", "ONE.wav", "ONE.mzt"}, dir.path().string(), 2);
    ASSERT_EQ(run.status, 0) << run.out;
    std::size_t bars = 0;
    for (std::size_t at = run.out.find("Data body ["); at != std::string::npos;
         at = run.out.find("Data body [", at + 1)) {
        const std::string cells = run.out.substr(at + 11, 30);
        const double percent = std::atof(run.out.c_str() + at + 11 + 30 + 2);
        const auto filled = static_cast<std::size_t>(std::count(cells.begin(), cells.end(), '#'));
        EXPECT_EQ(filled, static_cast<std::size_t>(percent / 100.0 * 30 + 0.5)) << cells;
        EXPECT_EQ(cells.find_first_not_of('#'), filled == 30 ? std::string::npos : filled);
        ++bars;
    }
    EXPECT_GT(bars, 10u);
    EXPECT_NE(run.out.find("Data body [" + std::string(30, '#') + "] 100.0%"), std::string::npos);
    EXPECT_NE(run.out.find("wrote ONE.wav: "), std::string::npos);
}

TEST(CliBatch, TheStandardOutputIsNoPlaceForBinaryWhenItIsATerminal) {
    TempDir dir;
    writePrograms(dir);
    const std::string refusal =
        "tonemak-cli: error 380: Invalid property value (the standard output is a terminal, and "
        "what would be written to it is binary; send it to a file or a pipe)\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", "-", "ONE.mzt"},
          std::vector<std::string>{"--mzt", "-o", "-", "ONE.mzt"},
          std::vector<std::string>{"--tape", "-", "ONE.mzt", "TWO.mzt"}}) {
        const CliRun run = cliOnTerminal(args, dir.path().string());
        EXPECT_EQ(run.status, 1) << args.back();
        EXPECT_EQ(run.out, "") << args.back();
        EXPECT_EQ(run.err.substr(run.err.find("tonemak-cli: error")), refusal) << run.err;
    }
    // The fields are text, and may go to a terminal.
    const CliRun info = cliOnTerminal({"--info", "-o", "-", "ONE.mzt"}, dir.path().string());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("output: standard output"), std::string::npos) << info.out;
    EXPECT_EQ(testing::entriesOf(dir.path().string()),
              (std::vector<std::string>{"ONE.mzt", "TWO.mzt"}));
}

}  // namespace
}  // namespace tonemak
