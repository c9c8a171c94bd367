// The whole turbo signal as the writer writes it from its plan: the loader's file, which the
// decoder reads as any machine-code file, then the loader's own samples.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/byte_sink.h"
#include "decoder/recording.h"
#include "decoder/turbo_reader.h"
#include "fastloader/turbo_tape.h"
#include "signal/tape_signal_writer.h"
#include "support/fixed_signal_host.h"

namespace tonemak {
namespace {

TapeState programImage(std::size_t size) {
    TapeState state;
    HeaderFields fields{"01", "TURBO TEST", "0000", "1200", "1200"};
    const std::string sizeText = [size] {
        static const char digits[] = "0123456789ABCDEF";
        std::string text;
        for (int shift = 12; shift >= 0; shift -= 4) text += digits[(size >> shift) & 15];
        return text;
    }();
    fields.Size = sizeText;
    HED_SET(fields, state.image);
    std::uint32_t seed = 3;
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        state.image.set(128 + static_cast<std::int64_t>(i), static_cast<std::uint8_t>(seed >> 23));
    }
    state.ImageLength = static_cast<std::int32_t>(128 + size);
    return state;
}

std::vector<std::uint8_t> written(const TurboTape& tape) {
    MemorySink sink;
    FixedSignalHost host;
    WavHeaderTemplate header = tape.headerTemplate();
    writeTapePlan(tape.plan(), tape.lengths(), header, host, sink);
    return sink.bytes();
}

class TurboTapeAtRate : public ::testing::TestWithParam<int> {};

TEST_P(TurboTapeAtRate, IsTheLoadersFileThenItsSignal) {
    const int rate = GetParam();
    const TapeState state = programImage(3'000);
    const TurboTape tape(state, *findMachine("mz700"), rate);
    const std::vector<std::uint8_t> wav = written(tape);
    ASSERT_EQ(static_cast<std::int64_t>(wav.size()), signalLength(tape.plan(), tape.lengths()));
    // samples per second, twice: as rate and as bytes a second
    EXPECT_EQ(wav[24] | (wav[25] << 8) | (wav[26] << 16), rate);
    EXPECT_EQ(wav[28] | (wav[29] << 8) | (wav[30] << 16), rate);

    // The file ends with the loader's own samples, as the loader reads them.
    const std::vector<std::uint8_t> turbo =
        turboSamples(turboSymbols(tape.program()), turboTiming(rate));
    ASSERT_GT(wav.size(), turbo.size());
    EXPECT_TRUE(
        std::equal(turbo.begin(), turbo.end(), wav.end() - static_cast<long>(turbo.size())));

    // The loader's file is a machine-code file under the program's name, loaded and started
    // where the loader was placed, as the decoder knows it.
    std::vector<std::uint8_t> loaderFile(tape.loaderHeader().begin(), tape.loaderHeader().end());
    loaderFile.insert(loaderFile.end(), tape.loaderBody().begin(), tape.loaderBody().end());
    EXPECT_TRUE(isFastLoaderFile(loaderFile));
    EXPECT_EQ(loaderFile[0], 0x01);
    EXPECT_EQ(std::string(loaderFile.begin() + 1, loaderFile.begin() + 11), "TURBO TEST");
    EXPECT_EQ(loaderFile[20] | (loaderFile[21] << 8), tape.placement().code);
    EXPECT_EQ(loaderFile[22] | (loaderFile[23] << 8), tape.placement().code);

    // The decoder reads the loader's file in the machines' own format and the program after it
    // in the loader's: the program comes back under its name.
    const RecordingReport report = decodeRecordingBytes(wav, nullptr);
    ASSERT_EQ(report.readablePrograms(), 1u) << report.progressText;
    const DecodedProgram& program = report.programs.front();
    EXPECT_TRUE(program.fastLoader);
    EXPECT_EQ(program.header.status, BlockStatus::Clean);
    ASSERT_EQ(program.image.size(), 128u + 3'000u);
    EXPECT_TRUE(std::equal(program.image.begin(), program.image.begin() + 18, loaderFile.begin(),
                           loaderFile.begin() + 18));
    EXPECT_EQ(program.image[18] | (program.image[19] << 8), 3'000);
    EXPECT_EQ(program.image[20] | (program.image[21] << 8), 0x1200);
    EXPECT_EQ(program.image[22] | (program.image[23] << 8), 0x1200);
    for (std::size_t i = 128; i < program.image.size(); ++i)
        ASSERT_EQ(program.image[i], state.image.at(static_cast<std::int64_t>(i))) << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, TurboTapeAtRate, ::testing::Values(44'100, 22'050));

// The figures of the largest program that loads from 1200h with the loader beside it.
TEST(TurboTape, TapeTimeOfTheSpeedProgram) {
    const TapeState state = programImage(47'616);
    const TurboTape fast(state, *findMachine("mz700"), 44'100);
    const TurboTape slow(state, *findMachine("mz700"), 22'050);
    EXPECT_LT(fast.secondsToStart(), 55.0);
    EXPECT_LT(slow.secondsToStart(), 70.0);
    EXPECT_GT(fast.totalSeconds(), fast.secondsToStart());
}

}  // namespace
}  // namespace tonemak
