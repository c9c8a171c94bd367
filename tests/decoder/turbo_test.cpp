// The decoder on the fast loader's signal as our writer makes it: the loader's file, read in
// the machines' own format, then the program in the loader's encoding, through the things that
// happen to a recording on its way back.

#include <gtest/gtest.h>

#include <sndfile.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/byte_sink.h"
#include "decoder/decode_report.h"
#include "decoder/recording.h"
#include "decoder/turbo_reader.h"
#include "fastloader/turbo_tape.h"
#include "signal/tape_signal_writer.h"
#include "support/fixed_signal_host.h"
#include "support/test_signals.h"

namespace tonemak {
namespace {

using testing::Audio;

constexpr std::size_t kBodySize = 3'000;  // 11 blocks of 254 bytes and one of 206

TapeState turboGame() {
    return testing::makeProgram(kBodySize, 7, "TURBO GAME");
}

std::vector<std::uint8_t> turboWav(const TapeState& state, int rate) {
    const TurboTape tape(state, *findMachine("mz700"), rate);
    MemorySink sink;
    FixedSignalHost host;
    WavHeaderTemplate header = tape.headerTemplate();
    writeTapePlan(tape.plan(), tape.lengths(), header, host, sink);
    return sink.bytes();
}

Audio wavAudio(const std::vector<std::uint8_t>& wav, int rate) {
    Audio audio = testing::wavSamples(wav);
    audio.rate = rate;
    return audio;
}

// The image the decoder must give back: the program's own, with no comment (the loader's
// file carries none).
std::vector<std::uint8_t> expectedImage(const TapeState& state) {
    std::vector<std::uint8_t> image = testing::imageBytes(state);
    std::fill(image.begin() + 24, image.begin() + 128, 0);
    return image;
}

// A recording through sox: written as a 16-bit WAV, converted, read back.
Audio throughSox(const Audio& audio, const std::vector<std::string>& effects, int outRate) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string in = (dir / ("tonemak_turbo_in_" + std::to_string(::getpid()) + ".wav"));
    const std::string out = (dir / ("tonemak_turbo_out_" + std::to_string(::getpid()) + ".wav"));
    {
        const std::vector<std::uint8_t> bytes =
            testing::soundFile(testing::gain(audio, -3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::string command = "sox -q " + in + " -r " + std::to_string(outRate) + " " + out;
    for (const std::string& e : effects) command += " " + e;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    SF_INFO info{};
    SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
    Audio result;
    result.rate = info.samplerate;
    if (file != nullptr) {
        result.samples.resize(static_cast<std::size_t>(info.frames));
        sf_readf_float(file, result.samples.data(), info.frames);
        sf_close(file);
    }
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return result;
}

struct Condition {
    const char* name;
    int rate;
    std::function<Audio(const Audio&)> channel;
};

const Condition kConditions[] = {
    {"Clean44100", 44'100, [](const Audio& a) { return a; }},
    {"Clean22050", 22'050, [](const Audio& a) { return a; }},
    {"Slow5Percent44100", 44'100, [](const Audio& a) { return testing::speed(a, 0.95); }},
    {"Fast5Percent44100", 44'100, [](const Audio& a) { return testing::speed(a, 1.05); }},
    {"Slow5Percent22050", 22'050, [](const Audio& a) { return testing::speed(a, 0.95); }},
    {"Fast5Percent22050", 22'050, [](const Audio& a) { return testing::speed(a, 1.05); }},
    {"Inverted44100", 44'100, [](const Audio& a) { return testing::invert(a); }},
    {"Inverted22050", 22'050, [](const Audio& a) { return testing::invert(a); }},
    {"Noise20dB44100", 44'100, [](const Audio& a) { return testing::whiteNoise(a, 20, 11); }},
    {"Noise20dB22050", 22'050, [](const Audio& a) { return testing::whiteNoise(a, 20, 12); }},
    {"Resampled48000", 44'100, [](const Audio& a) { return testing::resample(a, 48'000); }},
    {"SoxTo48000", 44'100, [](const Audio& a) { return throughSox(a, {}, 48'000); }},
    {"Sox22050To48000", 22'050, [](const Audio& a) { return throughSox(a, {}, 48'000); }},
    {"LowPass5kHz44100", 44'100, [](const Audio& a) { return testing::lowPass(a, 5'000); }},
    {"LowPass5kHz22050", 22'050, [](const Audio& a) { return testing::lowPass(a, 5'000); }},
    {"Offset20Percent", 44'100, [](const Audio& a) { return testing::dcOffset(a, 0.2); }},
    {"FastLowPassNoisy22050", 22'050,
     [](const Audio& a) {
         return testing::whiteNoise(testing::lowPass(testing::speed(a, 1.05), 5'000), 20, 14);
     }},
    {"SoxSlowInvertedNoisy", 44'100,
     [](const Audio& a) {
         return testing::whiteNoise(
             testing::invert(throughSox(testing::speed(a, 0.95), {}, 48'000)), 20, 13);
     }},
};

void PrintTo(const Condition& condition, std::ostream* os) {
    *os << condition.name;
}

class TurboDecode : public ::testing::TestWithParam<Condition> {};

TEST_P(TurboDecode, GivesBackTheProgramByteForByte) {
    const Condition& condition = GetParam();
    const TapeState state = turboGame();
    const Audio audio =
        condition.channel(wavAudio(turboWav(state, condition.rate), condition.rate));
    const RecordingReport report =
        decodeRecordingBytes(testing::soundFile(audio, SF_FORMAT_WAV | SF_FORMAT_FLOAT), nullptr);
    ASSERT_EQ(report.programs.size(), 1u) << report.progressText;
    const DecodedProgram& program = report.programs.front();
    EXPECT_TRUE(program.fastLoader);
    ASSERT_TRUE(program.ok()) << programReport(program);
    EXPECT_EQ(program.image, expectedImage(state));
    // Type 01, Size, LoadAdr and ExecAdr as the program has them, under its own name
    EXPECT_EQ(program.image[0], 0x01);
    EXPECT_EQ(decodedName(program), "TURBO GAME");
    EXPECT_EQ(program.image[18] | program.image[19] << 8, 3'000);
    EXPECT_EQ(program.image[20] | program.image[21] << 8, 0x1200);
    EXPECT_EQ(program.image[22] | program.image[23] << 8, 0x1200);
    ASSERT_EQ(program.turboBlocks.size(), 1u + 11u + 1u);
    EXPECT_EQ(program.turboBlocks.front().bytes, 6u);
    EXPECT_EQ(program.turboBlocks[1].bytes, 254u);
    EXPECT_EQ(program.turboBlocks.back().bytes, 206u);
    EXPECT_GT(program.body.meanMargin, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Channels, TurboDecode, ::testing::ValuesIn(kConditions),
                         [](const auto& row) { return std::string(row.param.name); });

// A tape with a program in the machines' own format before and after the turbo one: each comes
// back as it went, in tape order, the turbo one alone through the fast loader.
TEST(TurboOnATape, BetweenProgramsInTheMachinesOwnFormat) {
    const TapeState before = testing::makeProgram(500, 21, "BEFORE");
    const TapeState after = testing::makeProgram(700, 22, "AFTER");
    const TapeState state = turboGame();
    const auto stock = [](const TapeState& program) {
        return testing::resample(testing::wavSamples(testing::writerWav(program, {})), 44'100);
    };
    Audio tape = stock(before);
    const Audio turbo = wavAudio(turboWav(state, 44'100), 44'100);
    const Audio last = stock(after);
    tape.samples.insert(tape.samples.end(), turbo.samples.begin(), turbo.samples.end());
    tape.samples.insert(tape.samples.end(), last.samples.begin(), last.samples.end());
    const RecordingReport report =
        decodeRecordingBytes(testing::soundFile(tape, SF_FORMAT_WAV | SF_FORMAT_PCM_16), nullptr);
    ASSERT_EQ(report.programs.size(), 3u) << report.progressText;
    EXPECT_FALSE(report.programs[0].fastLoader);
    EXPECT_TRUE(report.programs[1].fastLoader);
    EXPECT_FALSE(report.programs[2].fastLoader);
    for (const DecodedProgram& p : report.programs) EXPECT_TRUE(p.ok()) << programReport(p);
    EXPECT_EQ(report.programs[0].image, testing::imageBytes(before));
    EXPECT_EQ(report.programs[1].image, expectedImage(state));
    EXPECT_EQ(report.programs[2].image, testing::imageBytes(after));
}

// Where the turbo part starts in the WAV's samples: its gap, after the loader's file.
std::size_t turboStart(const TapeState& state, int rate, std::size_t wavSize) {
    const TurboTape tape(state, *findMachine("mz700"), rate);
    return wavSize - 44 - turboSamples(turboSymbols(tape.program()), turboTiming(rate)).size();
}

// Where block `block` of the turbo part starts in the WAV's samples (0 the first block, with
// LoadAdr, Size and ExecAdr), counted from the writer's own symbols and lengths.
std::size_t blockSample(const TapeState& state, int rate, std::size_t wavSize, int block) {
    const TurboTape tape(state, *findMachine("mz700"), rate);
    const TurboTiming timing = turboTiming(rate);
    const std::vector<std::uint8_t> symbols = turboSymbols(tape.program());
    std::size_t symbol = kLeaderCycles + kCalibrationCycles + kFillerCycles + 1;
    for (int b = 0; b < block; ++b) {
        const std::size_t bytes =
            b == 0
                ? kFirstBlockBytes
                : std::min(kBlockBytes, kBodySize - static_cast<std::size_t>(b - 1) * kBlockBytes);
        symbol += (bytes + 2) * 4 + kFillerCycles + 1;
    }
    std::size_t sample =
        turboStart(state, rate, wavSize) + static_cast<std::size_t>(timing.gapSamples);
    for (std::size_t i = 0; i < symbol; ++i)
        sample += static_cast<std::size_t>(timing.cycleSamples[symbols[i]]);
    return sample;
}

struct DamageCase {
    const char* name;
    int block;
    bool dropOut;  // else a burst of noise
};

void PrintTo(const DamageCase& damage, std::ostream* os) {
    *os << damage.name;
}

class TurboDamage : public ::testing::TestWithParam<DamageCase> {};

// Cycles lost in a drop-out shift everything after them: the block fails, and the next is
// found where its sync lies, not where the count says.
TEST_P(TurboDamage, FailsTheDamagedBlockAloneAndSaysWhere) {
    const DamageCase& damage = GetParam();
    const int rate = 44'100;
    const TapeState state = turboGame();
    const std::vector<std::uint8_t> wav = turboWav(state, rate);
    Audio audio = wavAudio(wav, rate);
    const std::size_t start = blockSample(state, rate, wav.size(), damage.block);
    const double startSeconds = static_cast<double>(start) / rate;
    const std::size_t middle = start + 300;
    std::uint32_t seed = 5;
    for (std::size_t i = middle; i < middle + 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        audio.samples[i] = damage.dropOut ? 0.0f : static_cast<float>(seed >> 8) / 8'388'608.0f - 1;
    }
    const RecordingReport report =
        decodeRecordingBytes(testing::soundFile(audio, SF_FORMAT_WAV | SF_FORMAT_PCM_16), nullptr);
    ASSERT_EQ(report.programs.size(), 1u) << report.progressText;
    const DecodedProgram& program = report.programs.front();
    EXPECT_TRUE(program.fastLoader);
    EXPECT_FALSE(program.ok());
    EXPECT_EQ(program.body.status, BlockStatus::Failed);
    ASSERT_EQ(program.turboBlocks.size(), 13u);
    for (int b = 0; b < 13; ++b) {
        const TurboBlock& block = program.turboBlocks[static_cast<std::size_t>(b)];
        EXPECT_EQ(block.passed, b != damage.block) << "block " << b;
    }
    const TurboBlock& failed = program.turboBlocks[static_cast<std::size_t>(damage.block)];
    EXPECT_NEAR(failed.startSeconds, startSeconds, 0.000'1);
    ASSERT_EQ(program.body.failedAtSeconds.size(), 1u);
    EXPECT_NEAR(program.body.failedAtSeconds.front(), startSeconds, 0.000'1);
    // The blocks after it are where they are, not where the lost cycles would put them.
    if (damage.block + 1 < 13) {
        const double next =
            static_cast<double>(blockSample(state, rate, wav.size(), damage.block + 1)) / rate;
        EXPECT_NEAR(program.turboBlocks[static_cast<std::size_t>(damage.block) + 1].startSeconds,
                    next, 0.000'1);
    }
    // Every byte of the blocks that passed is the program's.
    const std::vector<std::uint8_t> expected = expectedImage(state);
    ASSERT_EQ(program.image.size(), expected.size());
    for (int b = 1; b < 13; ++b) {
        if (b == damage.block)
            continue;
        const auto from =
            static_cast<std::ptrdiff_t>(128 + static_cast<std::size_t>(b - 1) * kBlockBytes);
        const auto count =
            static_cast<std::ptrdiff_t>(program.turboBlocks[static_cast<std::size_t>(b)].bytes);
        EXPECT_TRUE(std::equal(program.image.begin() + from, program.image.begin() + from + count,
                               expected.begin() + from))
            << "block " << b;
    }
    const std::string text = programReport(program);
    EXPECT_NE(text.find("(failed: block " + std::to_string(damage.block) + " of 12 at "),
              std::string::npos)
        << text;
}

const DamageCase kDamage[] = {
    {"DropOutInTheFirstBodyBlock", 1, true},
    {"DropOutInAMiddleBlock", 6, true},
    {"NoiseInAMiddleBlock", 6, false},
    {"DropOutInTheLastBlock", 12, true},
};

INSTANTIATE_TEST_SUITE_P(Blocks, TurboDamage, ::testing::ValuesIn(kDamage),
                         [](const auto& row) { return std::string(row.param.name); });

// The first block says where the program goes and how long it is: without it nothing can be
// placed, and the report says where it failed.
TEST(TurboDamage, AFailedFirstBlockFailsTheProgramAtItsPlace) {
    const int rate = 44'100;
    const TapeState state = turboGame();
    const std::vector<std::uint8_t> wav = turboWav(state, rate);
    Audio audio = wavAudio(wav, rate);
    const std::size_t start = blockSample(state, rate, wav.size(), 0);
    for (std::size_t i = start + 100; i < start + 140; ++i) audio.samples[i] = 0;
    const RecordingReport report =
        decodeRecordingBytes(testing::soundFile(audio, SF_FORMAT_WAV | SF_FORMAT_PCM_16), nullptr);
    ASSERT_EQ(report.programs.size(), 1u);
    const DecodedProgram& program = report.programs.front();
    EXPECT_TRUE(program.fastLoader);
    EXPECT_FALSE(program.ok());
    ASSERT_EQ(program.turboBlocks.size(), 1u);
    EXPECT_FALSE(program.turboBlocks.front().passed);
    EXPECT_NEAR(program.turboBlocks.front().startSeconds, static_cast<double>(start) / rate,
                0.000'1);
    EXPECT_EQ(decodedName(program), "TURBO GAME");
}

// The loader's file with nothing after it: the program it should have loaded is missing.
TEST(TurboDamage, TheLoadersFileAloneGivesTheProgramMissing) {
    const int rate = 44'100;
    const TapeState state = turboGame();
    const std::vector<std::uint8_t> wav = turboWav(state, rate);
    Audio audio = wavAudio(wav, rate);
    audio.samples.resize(turboStart(state, rate, wav.size()));
    const RecordingReport report =
        decodeRecordingBytes(testing::soundFile(audio, SF_FORMAT_WAV | SF_FORMAT_PCM_16), nullptr);
    ASSERT_EQ(report.programs.size(), 1u);
    const DecodedProgram& program = report.programs.front();
    EXPECT_TRUE(program.fastLoader);
    EXPECT_EQ(program.header.status, BlockStatus::Clean);
    EXPECT_EQ(program.body.status, BlockStatus::Missing);
    EXPECT_TRUE(program.turboBlocks.empty());
    EXPECT_EQ(decodedName(program), "TURBO GAME");
}

}  // namespace
}  // namespace tonemak
