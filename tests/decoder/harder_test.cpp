// Harder recordings: mains hum as strong as the signal, and strong lossy compression, each made
// here from the tests' own tape through libsndfile.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoder/recording.h"
#include "support/test_signals.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using testing::Audio;
using testing::imageBytes;
using testing::makeProgram;

constexpr double kGainDecibels = -12;

// A tone of `hertz` at `amplitude` of full scale added to the recording, as a ground loop
// adds the mains; clipped to full scale.
Audio withHum(Audio audio, double hertz, double amplitude) {
    for (std::size_t i = 0; i < audio.samples.size(); ++i) {
        const double hum = amplitude * std::sin(2 * std::numbers::pi * hertz *
                                                static_cast<double>(i) / audio.rate);
        audio.samples[i] =
            static_cast<float>(std::clamp(static_cast<double>(audio.samples[i]) + hum, -1.0, 1.0));
    }
    return audio;
}

// The recording as a lossy sound file that libsndfile writes: `quality` is its compression
// level, 0 the best and 1 the worst; `constantBitRate`, for MP3, the level read as a bit rate.
std::vector<std::uint8_t> lossyFile(const Audio& audio, int format, double level,
                                    bool constantBitRate = false) {
    testing::TempDir dir;
    const std::string path = dir.file("lossy");
    SF_INFO info{};
    info.samplerate = static_cast<int>(audio.rate);
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error(std::string("libsndfile: ") + sf_strerror(nullptr));
    if (constantBitRate) {
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    }
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    sf_writef_float(file, audio.samples.data(), static_cast<sf_count_t>(audio.samples.size()));
    sf_close(file);
    return testing::readFile(path);
}

struct HardRow {
    const char* name;
    std::function<std::vector<std::uint8_t>(const Audio&)> make;
};

void PrintTo(const HardRow& row, std::ostream* out) {
    *out << row.name;
}

class HarderRecording : public ::testing::TestWithParam<HardRow> {};

TEST_P(HarderRecording, GivesBackEveryProgram) {
    const std::vector<TapeState> states = {makeProgram(300, 11, "ONE"),
                                           makeProgram(300, 12, "TWO")};
    testing::TapeLayout layout;
    layout.headerLeader = 3'000;
    layout.bodyLeader = 1'500;
    layout.silenceSeconds = 0.5;
    const Audio tape = testing::resample(
        testing::gain(testing::tapeWithCopies(states, 1200, false, {}, nullptr, layout),
                      kGainDecibels),
        44'100);
    const std::vector<std::uint8_t> file = GetParam().make(tape);
    const RecordingReport report = decodeRecordingBytes(file, nullptr);
    ASSERT_EQ(report.programs.size(), 2u) << report.progressText;
    for (std::size_t i = 0; i < states.size(); ++i) {
        EXPECT_TRUE(report.programs[i].ok()) << programReport(report.programs[i]);
        EXPECT_EQ(report.programs[i].image, imageBytes(states[i]));
    }
    EXPECT_FALSE(report.damaged()) << report.damageText();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HarderRecording,
    ::testing::Values(HardRow{"Hum50HzAtAQuarter",
                              [](const Audio& a) {
                                  return testing::soundFile(withHum(a, 50, 0.25),
                                                            SF_FORMAT_WAV | SF_FORMAT_PCM_16);
                              }},
                      HardRow{"Hum60HzAtAQuarter",
                              [](const Audio& a) {
                                  return testing::soundFile(withHum(a, 60, 0.25),
                                                            SF_FORMAT_WAV | SF_FORMAT_PCM_16);
                              }},
                      HardRow{"VorbisLowestQuality",
                              [](const Audio& a) {
                                  return lossyFile(a, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1.0);
                              }}),
    [](const auto& row) { return std::string(row.param.name); });

// MP3 at 32 kbit/s of the writer's own signal at 1200 baud, as a sound card gives it back at
// 44.1 kHz, with and without hum.
class Mp3At32kbits : public ::testing::TestWithParam<double> {};

TEST_P(Mp3At32kbits, GivesBackTheProgram) {
    const TapeState state = makeProgram(2'000, 21, "MPEG");
    const Audio audio =
        withHum(testing::resample(testing::wavSamples(testing::writerWav(
                                      state, {WaveShape::Sin, "100", "100", "1200", false})),
                                  44'100),
                50, GetParam());
    const std::vector<std::uint8_t> file =
        lossyFile(audio, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1.0, true);
    const double seconds = static_cast<double>(audio.samples.size()) / audio.rate;
    EXPECT_NEAR(static_cast<double>(file.size()) * 8 / seconds, 32'000, 1'000);
    const RecordingReport report = decodeRecordingBytes(file, nullptr);
    ASSERT_EQ(report.programs.size(), 1u) << report.progressText;
    EXPECT_EQ(report.programs[0].header.status, BlockStatus::Clean);
    EXPECT_EQ(report.programs[0].body.status, BlockStatus::Clean);
    EXPECT_EQ(report.programs[0].image, imageBytes(state));
    EXPECT_FALSE(report.damaged()) << report.damageText();
}

INSTANTIATE_TEST_SUITE_P(Hum, Mp3At32kbits, ::testing::Values(0.0, 0.25), [](const auto& row) {
    return std::string(row.param > 0 ? "WithHum" : "Plain");
});

}  // namespace
}  // namespace tonemak
