#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tonemak {

// The sample formats an audio output may take, in the machine's byte order.
enum class SampleType { UInt8, Int16, Int32, Float };

struct OutputFormat {
    int sampleRate = 22'050;
    int channels = 1;
    SampleType type = SampleType::UInt8;

    friend bool operator==(const OutputFormat&, const OutputFormat&) = default;
};

// The signal's own format: unsigned 8 bits, mono, 22,050 a second.
inline constexpr OutputFormat kSignalFormat{};

std::size_t bytesPerFrame(const OutputFormat& format);

// Frames that the whole signal of `samples` takes in `format`, and the signal samples that
// `frames` output frames stand for (rounded down).
std::int64_t framesFor(std::int64_t samples, const OutputFormat& format);
std::int64_t samplesFor(std::int64_t frames, const OutputFormat& format);

// Fills `out` (a whole number of frames) with the signal in `format`, from output frame
// `firstFrame` on, and returns the frames filled (fewer at the end of the signal). The pulse
// timing is kept: at a whole multiple of 22,050 samples a second each sample is repeated, so
// every pulse edge falls on an output frame and the values are the signal's own; at any other
// rate each frame takes the straight line between the two signal samples around its instant.
// Every channel carries the signal; 128 maps to the output's zero, 0 and 255 to nearly full
// scale.
std::size_t convertFrames(std::span<const std::uint8_t> samples, const OutputFormat& format,
                          std::int64_t firstFrame, std::span<std::uint8_t> out);

}  // namespace tonemak
