#include "audio/output_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tonemak {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes convertAll(const Bytes& samples, const OutputFormat& format) {
    Bytes out(
        static_cast<std::size_t>(framesFor(static_cast<std::int64_t>(samples.size()), format)) *
        bytesPerFrame(format));
    const std::size_t frames = convertFrames(samples, format, 0, out);
    EXPECT_EQ(frames * bytesPerFrame(format), out.size());
    return out;
}

template <typename T>
std::vector<T> as(const Bytes& bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

TEST(OutputFormat, TheSignalsOwnFormatPassesUnchanged) {
    const Bytes samples{128, 0, 255, 17, 128};
    EXPECT_EQ(convertAll(samples, kSignalFormat), samples);
    EXPECT_EQ(bytesPerFrame(kSignalFormat), 1u);
}

// At a whole multiple of the signal's rate each sample is repeated, so every pulse edge stays on
// a frame and no value is invented.
TEST(OutputFormat, WholeMultiplesRepeatEverySample) {
    const Bytes samples{128, 0, 255};
    EXPECT_EQ(convertAll(samples, {44'100, 1, SampleType::UInt8}),
              (Bytes{128, 128, 0, 0, 255, 255}));
    EXPECT_EQ(as<std::int16_t>(convertAll(samples, {44'100, 2, SampleType::Int16})),
              (std::vector<std::int16_t>{0, 0, 0, 0, -32768, -32768, -32768, -32768, 32512, 32512,
                                         32512, 32512}));
    EXPECT_EQ(as<float>(convertAll(samples, {88'200, 1, SampleType::Float})),
              (std::vector<float>{0, 0, 0, 0, -1, -1, -1, -1, 127.0f / 128, 127.0f / 128,
                                  127.0f / 128, 127.0f / 128}));
    EXPECT_EQ(as<std::int32_t>(convertAll(Bytes{0, 255}, {22'050, 1, SampleType::Int32})),
              (std::vector<std::int32_t>{-2147483647 - 1, 2130706432}));
}

// At 48,000 a second each frame takes the straight line between the two samples around its
// instant: frame j lies at j x 22,050 / 48,000 samples.
TEST(OutputFormat, OtherRatesInterpolateAtEachFramesInstant) {
    const Bytes samples{0, 160, 255, 128};
    const Bytes out = convertAll(samples, {48'000, 1, SampleType::UInt8});
    ASSERT_EQ(out.size(), 9u);  // ceil(4 x 48,000 / 22,050)
    // 0 -> 0; 0.459 -> 73.5; 0.919 -> 147.0; 1.378 -> 195.9; 1.838 -> 239.6; 2.297 -> 217.3;
    // 2.756 -> 159.0; 3.216 and 3.675 keep the last sample.
    EXPECT_EQ(out, (Bytes{0, 74, 147, 196, 240, 217, 159, 128, 128}));
}

TEST(OutputFormat, ConvertsFromAnyFrameIntoWhateverRoomThereIs) {
    const Bytes samples{10, 20, 30};
    const OutputFormat twice{44'100, 1, SampleType::UInt8};
    Bytes room(4);
    EXPECT_EQ(convertFrames(samples, twice, 1, room), 4u);
    EXPECT_EQ(room, (Bytes{10, 20, 20, 30}));
    EXPECT_EQ(convertFrames(samples, twice, 5, room), 1u);  // the last frame only
    EXPECT_EQ(room[0], 30);
    EXPECT_EQ(convertFrames(samples, twice, 6, room), 0u);
    Bytes partFrame(3);  // room for one stereo Int16 frame of 4 bytes: none
    EXPECT_EQ(convertFrames(samples, {22'050, 2, SampleType::Int16}, 0, partFrame), 0u);
}

TEST(OutputFormat, FramesAndSamplesCountBothWays) {
    const OutputFormat rates[] = {
        kSignalFormat, {44'100, 2, SampleType::Int16}, {48'000, 2, SampleType::Float}};
    // 341,907 x 48,000 / 22,050 = 744,287.3: the last frame begins inside the last sample.
    const std::int64_t expectedFrames[] = {341'907, 683'814, 744'288};
    const std::int64_t samplesBack[] = {341'907, 341'907, 341'907};
    for (std::size_t i = 0; i < std::size(rates); ++i) {
        SCOPED_TRACE(rates[i].sampleRate);
        EXPECT_EQ(framesFor(341'907, rates[i]), expectedFrames[i]);
        EXPECT_EQ(samplesFor(expectedFrames[i], rates[i]), samplesBack[i]);
    }
}

}  // namespace
}  // namespace tonemak
