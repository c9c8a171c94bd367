// The fast loader's signal read back by the decoder's turbo stage, as written and after what
// happens to a signal on its way (test_signals.h), and a damaged block found.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/byte_sink.h"
#include "decoder/turbo_reader.h"
#include "fastloader/turbo_tape.h"
#include "signal/tape_signal_writer.h"
#include "support/fixed_signal_host.h"
#include "support/test_signals.h"

namespace tonemak {
namespace {

using testing::Audio;

Audio turboAudio(const TapeState& state, int rate) {
    const TurboTape tape(state, *findMachine("mz700"), rate);
    MemorySink sink;
    FixedSignalHost host;
    WavHeaderTemplate header = tape.headerTemplate();
    writeTapePlan(tape.plan(), tape.lengths(), header, host, sink);
    return testing::wavSamples(sink.bytes());
}

struct Way {
    const char* name;
    Audio (*change)(Audio);
};

const Way kWays[] = {
    {"AsWritten", [](Audio a) { return a; }},
    {"Inverted", [](Audio a) { return testing::invert(std::move(a)); }},
    {"Quieter", [](Audio a) { return testing::gain(std::move(a), -12); }},
    {"Noise20dB", [](Audio a) { return testing::whiteNoise(std::move(a), 20, 9); }},
    {"ResampledTo48k", [](Audio a) { return testing::resample(a, 48'000); }},
};

class TurboReader : public ::testing::TestWithParam<std::tuple<Way, int>> {};

TEST_P(TurboReader, GivesBackTheProgram) {
    const auto& [way, rate] = GetParam();
    const TapeState state = testing::makeProgram(1'000, 8, "READ");
    const Audio audio = way.change(turboAudio(state, rate));
    const TurboReading reading = readTurboSignal(audio.samples, audio.rate);
    ASSERT_TRUE(reading.ok) << reading.failure;
    EXPECT_EQ(reading.loadAdr, 0x1200);
    EXPECT_EQ(reading.execAdr, 0x1200);
    EXPECT_EQ(reading.body, std::vector<std::uint8_t>(state.image.bytes().begin() + 128,
                                                      state.image.bytes().begin() + 1'128));
}

INSTANTIATE_TEST_SUITE_P(Ways, TurboReader,
                         ::testing::Combine(::testing::ValuesIn(kWays),
                                            ::testing::Values(44'100, 22'050)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    std::to_string(std::get<1>(param.param));
                         });

TEST(TurboReader, NamesTheBlockThatFailsItsSum) {
    const TapeState state = testing::makeProgram(1'000, 8, "READ");
    const TurboTape tape(state, *findMachine("mz700"), 44'100);
    std::vector<std::uint8_t> symbols = turboSymbols(tape.program());
    // The 11th symbol of the second program block, after the header block's 39 symbols and
    // the first program block's 7 + 1,024.
    const std::size_t at = kLeaderCycles + kCalibrationCycles + 39 + 1'031 + 7 + 10;
    symbols[at] = static_cast<std::uint8_t>(symbols[at] ^ 1);
    Audio audio;
    audio.rate = 44'100;
    for (std::uint8_t sample : turboSamples(symbols, turboTiming(44'100)))
        audio.samples.push_back((sample - 128.0f) / 128.0f);
    const TurboReading reading = readTurboSignal(audio.samples, audio.rate);
    EXPECT_TRUE(reading.found);
    EXPECT_FALSE(reading.ok);
    EXPECT_NE(reading.failure.find("block 2 of 4 of the fast loader's signal"), std::string::npos)
        << reading.failure;
}

TEST(TurboReader, FindsNoneInTheMachinesOwnFormat) {
    const TapeState state = testing::makeProgram(300, 8, "STOCK");
    const Audio audio = testing::wavSamples(testing::writerWav(state, {}));
    const TurboReading reading = readTurboSignal(audio.samples, audio.rate);
    EXPECT_FALSE(reading.found);
    EXPECT_EQ(reading.failure, "no fast loader's leader found");
}

}  // namespace
}  // namespace tonemak
