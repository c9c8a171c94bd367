// tonemak-cli --turbo: the fast loader's signal, for the machine named, at the rate asked for;
// and the programs and options it refuses.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "common/byte_sink.h"
#include "fastloader/turbo_tape.h"
#include "signal/tape_signal_writer.h"
#include "support/fixed_signal_host.h"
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

// The signal of the image as the command line takes it: its header read into the fields and
// stored back from them, as every output does.
std::vector<std::uint8_t> expectedWav(TapeState state, const char* machine, int rate) {
    HeaderFields fields;
    HED_READ(state.image, fields);
    HED_SET(fields, state.image);
    const TurboTape tape(state, *findMachine(machine), rate);
    MemorySink sink;
    FixedSignalHost host;
    WavHeaderTemplate header = tape.headerTemplate();
    writeTapePlan(tape.plan(), tape.lengths(), header, host, sink);
    return sink.bytes();
}

struct Written {
    const char* name;
    const char* args;
    const char* machine;
    int rate;
    const char* says;
};

const Written kWritten[] = {
    {"Mz700ByDefault", "--turbo", "mz700", 44'100, "MZ-700 timing at 44100 samples a second"},
    {"Mz80K", "--turbo --machine mz80k", "mz80k", 44'100, "MZ-80K timing at 44100"},
    {"Slower", "--turbo --rate 22050", "mz700", 22'050, "MZ-700 timing at 22050"},
};

class CliTurbo : public ::testing::TestWithParam<Written> {};

TEST_P(CliTurbo, WritesTheFastLoadersSignal) {
    const Written& w = GetParam();
    TempDir dir;
    const TapeState state = makeProgram(2'000, 4, "GAME");
    writeFile(dir.file("GAME.mzt"), imageBytes(state));
    const CliRun run = cli(std::string(w.args) + " GAME.mzt", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir.file("GAME.wav")), expectedWav(state, w.machine, w.rate));
    EXPECT_NE(run.err.find("wrote GAME.wav: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(w.says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the program starts after"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("note:"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, CliTurbo, ::testing::ValuesIn(kWritten),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CliTurbo, VerifyReadsBothPartsBack) {
    TempDir dir;
    writeFile(dir.file("GAME.mzt"), imageBytes(makeProgram(2'000, 4, "GAME")));
    const CliRun run = cli("--turbo --verify --rate 22050 GAME.mzt", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("verified: GAME.wav gives back the loader's file and the program"),
              std::string::npos)
        << run.out;
}

// The recording of a turbo signal gives the program back, not the loader, under the program's
// name and header fields.
TEST(CliTurbo, ARecordingOfItGivesTheProgram) {
    TempDir dir;
    const TapeState state = makeProgram(2'000, 4, "GAME");
    writeFile(dir.file("GAME.mzt"), imageBytes(state));
    ASSERT_EQ(cli("--turbo -q GAME.mzt", dir.path().string()).status, 0);
    const CliRun run = cli("GAME.wav -o BACK.mzt", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint8_t> back = readFile(dir.file("BACK.mzt"));
    const std::vector<std::uint8_t> original = imageBytes(state);
    ASSERT_EQ(back.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin() + 128, original.end(), back.begin() + 128));
    EXPECT_TRUE(std::equal(original.begin() + 18, original.begin() + 24, back.begin() + 18));
    EXPECT_EQ(std::string(back.begin() + 1, back.begin() + 5), "GAME");
    EXPECT_EQ(back[0], 0x01);
    // The report says how it came.
    EXPECT_NE((run.out + run.err)
                  .find("GAME (fast loader, its file at 1200 baud): header clean, "
                        "body clean"),
              std::string::npos)
        << run.out << run.err;
    const CliRun info = cli("--info GAME.wav", dir.path().string());
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("GAME: type 01, size 07D0, load 1200, exec 1200, fast loader, its "
                            "file at 1200 baud\n"
                            "  header: clean at "),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find(" in the fast loader's encoding, 8 blocks after the first\n"),
              std::string::npos)
        << info.out;
}

TEST(CliTurbo, InfoGivesTheLoadersPlaceAndTheTapeTime) {
    TempDir dir;
    writeFile(dir.file("GAME.mzt"), imageBytes(makeProgram(2'000, 4, "GAME")));
    const CliRun run = cli("--turbo --info GAME.mzt", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Fast loader: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("its table at CF00"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the program starts after"), std::string::npos) << run.out;
    // The stock signal's rate is not the fast loader's: none is told.
    EXPECT_EQ(run.out.find("baud: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("short-pulse-us: "), std::string::npos) << run.out;
}

// The tape time --turbo --info gives is the length of the file written, at each rate.
TEST(CliTurbo, InfoGivesTheTapeTimeOfTheFileWritten) {
    TempDir dir;
    writeFile(dir.file("GAME.mzt"), imageBytes(makeProgram(2'000, 4, "GAME")));
    for (const int rate : {44'100, 22'050}) {
        SCOPED_TRACE(rate);
        const std::string args = "--turbo --rate " + std::to_string(rate);
        const CliRun info = cli(args + " --info GAME.mzt", dir.path().string());
        ASSERT_EQ(info.status, 0) << info.err;
        ASSERT_EQ(cli(args + " -q -o OUT.wav GAME.mzt", dir.path().string()).status, 0);
        const std::size_t samples = readFile(dir.file("OUT.wav")).size() - 44;
        char line[40];
        std::snprintf(line, sizeof line, "\ntape-time: %.1f s\n",
                      static_cast<double>(samples) / rate);
        EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
    }
}

struct Refused {
    const char* name;
    const char* args;
    int status;
    const char* says;
};

const Refused kRefused[] = {
    {"Mz80B", "--turbo --machine mz80b", 1, "not the MZ-80B"},
    {"Basic", "--turbo --type 02", 1, "this one is type 02"},
    {"BelowTheMonitorArea", "--turbo --load-adr 1000", 1, "loads at 1000h"},
    {"RateWithoutTurbo", "--rate 22050", 2, "--rate requires --turbo"},
    {"OtherRate", "--turbo --rate 48000", 2, "--rate"},
    {"WithMzt", "--turbo --mzt", 2, "excludes"},
    {"WithBaud", "--turbo --baud 1200", 2, "excludes"},
    {"PlayedAtTheFasterRate", "--turbo --play --rate 44100", 2,
     "--play plays the fast loader's signal at 22050 samples a second"},
    {"PlayedForAMachineWithout", "--turbo --play --machine mz80b", 1, "not the MZ-80B"},
};

class CliTurboRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(CliTurboRefuses, WithTheReason) {
    const Refused& r = GetParam();
    TempDir dir;
    writeFile(dir.file("GAME.mzt"), imageBytes(makeProgram(200, 4, "GAME")));
    const CliRun run = cli(std::string(r.args) + " GAME.mzt", dir.path().string());
    EXPECT_EQ(run.status, r.status) << run.err;
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
    if (r.status == 1) {
        EXPECT_NE(run.err.find("error 380"), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CliTurboRefuses, ::testing::ValuesIn(kRefused),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tonemak
