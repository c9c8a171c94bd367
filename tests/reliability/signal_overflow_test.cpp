// A baud rate so low that the signal would pass 2,147,483,647 bytes, and pulse lengths that are
// not finite, fail with overflow (6) before the output file is created or emptied: an existing
// file keeps its contents and no new one appears, at the core and through tonemak-cli.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/host.h"
#include "image/tape_image.h"
#include "reliability_support.h"
#include "signal/tape_signal_writer.h"
#include "support/fixed_signal_host.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using reliability::CliRun;
using reliability::readText;
using reliability::runCli;
using testing::TempDir;
using testing::writeFile;

struct TooLong {
    const char* name;
    const char* baud;
    const char* message;
    const char* coveredAtCoreBy;
};

const TooLong kTooLong[] = {
    {"RateFarTooLow", "0.001", "Overflow (signal too long)",
     "WavFile.FailuresBeforeTheFileIsTouched"},
    // At a quarter of a baud the signal of an empty image just fits (2,029,041,044 bytes); a body
    // of 200 bytes FF does not.
    {"RateTooLowForTheBody", "0.25", "Overflow (signal too long)", nullptr},
    {"PulseLengthNotFinite", "1e-320", "Overflow (the baud rate \"1e-320\" gives no pulse length)",
     "WavFile.FailuresBeforeTheFileIsTouched"},
    {"NegativePulseLengthNotFinite", "-1e-320",
     "Overflow (the baud rate \"-1e-320\" gives no pulse length)", nullptr},
};

// A header and a body of 200 bytes FF, each sent as nine long pulses.
TapeState program() {
    TapeState state;
    for (std::int64_t i = 0; i < 128; ++i) state.image.set(i, static_cast<std::uint8_t>(i * 5 + 1));
    for (std::int64_t i = 128; i < 328; ++i) state.image.set(i, 0xFF);
    state.ImageLength = 328;
    return state;
}

const HeaderFields kFields{"01", "HELLO", "00C8", "1200", "1200"};

// Should the length check ever let one of these rates through, the write would run to two
// gigabytes before it failed: the rows stop at once instead.
void expectRefusedBeforehand(const char* baud) {
    TapeState state = program();
    HED_SET(HeaderFields{"01", "HELLO", "00C8", "1200", "1200"}, state.image);
    EXPECT_TONEMAK_ERROR(signalLength(state, pulseLengths(baud)), 6, "Overflow");
}

void PrintTo(const TooLong& row, std::ostream* os) {
    *os << row.name;
}

class SignalTooLongAtTheCore : public ::testing::TestWithParam<TooLong> {};

TEST_P(SignalTooLongAtTheCore, TouchesNoFile) {
    const TooLong& row = GetParam();
    expectRefusedBeforehand(row.baud);
    if (HasFailure())
        return;
    TempDir dir;
    const std::string existing = dir.file("GAME.wav");
    writeFile(existing, std::string("an earlier output"));
    const std::string absent = dir.file("NEW.wav");
    for (const std::string& path : {existing, absent}) {
        TapeState state = program();
        TapeState expected = program();
        HED_SET(kFields, expected.image);
        WavHeaderTemplate headerTemplate;
        const WavHeaderTemplate before = headerTemplate;
        FixedSignalHost host;
        EXPECT_TONEMAK_ERROR(writeWavFile(state, kFields, row.baud, path, headerTemplate, host), 6,
                             row.message);
        EXPECT_TRUE(state == expected);
        EXPECT_EQ(headerTemplate.bytes(), before.bytes());
        EXPECT_EQ(host.status(), "");
    }
    EXPECT_EQ(readText(existing), "an earlier output");
    EXPECT_FALSE(std::filesystem::exists(absent));
}

class SignalTooLongThroughTheCli : public ::testing::TestWithParam<TooLong> {};

TEST_P(SignalTooLongThroughTheCli, TouchesNoFile) {
    const TooLong& row = GetParam();
    expectRefusedBeforehand(row.baud);
    if (HasFailure())
        return;
    TempDir dir;
    TapeState state = program();
    HED_SET(kFields, state.image);
    const std::string input = dir.file("PROG.mzt");
    writeFile(input, std::vector<std::uint8_t>(state.image.bytes().begin(),
                                               state.image.bytes().begin() + state.ImageLength));
    writeFile(dir.file("PROG.wav"), std::string("an earlier output"));
    const std::string expectedError = std::string("tonemak-cli: error 6: ") + row.message + "\n";

    const CliRun beside = runCli({"-q", "--baud", row.baud, input}, dir.path().string());
    EXPECT_EQ(beside.exitCode, 1);
    EXPECT_EQ(beside.err, expectedError);
    EXPECT_EQ(readText(dir.file("PROG.wav")), "an earlier output");

    const CliRun elsewhere = runCli(
        {"-q", "--mti", "--baud", row.baud, "-o", dir.file("NEW.mti"), input}, dir.path().string());
    EXPECT_EQ(elsewhere.exitCode, 1);
    EXPECT_EQ(elsewhere.err, expectedError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("NEW.mti")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("PROG.mti")));
}

INSTANTIATE_TEST_SUITE_P(Rates, SignalTooLongAtTheCore,
                         ::testing::ValuesIn(reliability::uncoveredAtCore(kTooLong)),
                         [](const auto& row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Rates, SignalTooLongThroughTheCli, ::testing::ValuesIn(kTooLong),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tonemak
