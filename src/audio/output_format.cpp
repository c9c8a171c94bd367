#include "audio/output_format.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace tonemak {

namespace {

constexpr std::int64_t kSignalRate = 22'050;

std::size_t bytesPerSample(SampleType type) {
    switch (type) {
        case SampleType::UInt8:
            return 1;
        case SampleType::Int16:
            return 2;
        case SampleType::Int32:
        case SampleType::Float:
            return 4;
    }
    return 1;
}

// One value on the signal's scale (128 the mid level, fractions from interpolation) as a sample
// of the output's type.
void putSample(double value, SampleType type, std::uint8_t* at) {
    const double centred = value - 128.0;  // -128 to 127
    switch (type) {
        case SampleType::UInt8: {
            const auto sample = static_cast<std::uint8_t>(std::lround(value));
            std::memcpy(at, &sample, 1);
            break;
        }
        case SampleType::Int16: {
            const auto sample = static_cast<std::int16_t>(std::lround(centred * 256.0));
            std::memcpy(at, &sample, 2);
            break;
        }
        case SampleType::Int32: {
            const auto sample = static_cast<std::int32_t>(std::llround(centred * 16'777'216.0));
            std::memcpy(at, &sample, 4);
            break;
        }
        case SampleType::Float: {
            const auto sample = static_cast<float>(centred / 128.0);
            std::memcpy(at, &sample, 4);
            break;
        }
    }
}

}  // namespace

std::size_t bytesPerFrame(const OutputFormat& format) {
    return bytesPerSample(format.type) * static_cast<std::size_t>(format.channels);
}

std::int64_t framesFor(std::int64_t samples, const OutputFormat& format) {
    const std::int64_t rate = format.sampleRate;
    return (samples * rate + kSignalRate - 1) / kSignalRate;
}

std::int64_t samplesFor(std::int64_t frames, const OutputFormat& format) {
    return frames * kSignalRate / format.sampleRate;
}

std::size_t convertFrames(std::span<const std::uint8_t> samples, const OutputFormat& format,
                          std::int64_t firstFrame, std::span<std::uint8_t> out) {
    assert(format.sampleRate > 0 && format.channels > 0);
    const std::size_t frameBytes = bytesPerFrame(format);
    const std::size_t sampleBytes = bytesPerSample(format.type);
    const auto count = static_cast<std::int64_t>(samples.size());
    const std::int64_t rate = format.sampleRate;
    const bool repeated = rate % kSignalRate == 0;
    const std::int64_t last = framesFor(count, format);
    std::size_t filled = 0;
    for (std::int64_t frame = firstFrame; frame < last && (filled + 1) * frameBytes <= out.size();
         ++frame, ++filled) {
        // The frame's instant on the signal's sample grid, kept as a whole number and a
        // remainder so that no rounding moves an edge.
        const std::int64_t scaled = frame * kSignalRate;
        const std::int64_t index = scaled / rate;
        const std::int64_t remainder = scaled % rate;
        double value = samples[static_cast<std::size_t>(index)];
        if (!repeated && remainder != 0 && index + 1 < count) {
            const double next = samples[static_cast<std::size_t>(index + 1)];
            value += (next - value) * static_cast<double>(remainder) / static_cast<double>(rate);
        }
        std::uint8_t* const at = out.data() + filled * frameBytes;
        for (int channel = 0; channel < format.channels; ++channel)
            putSample(value, format.type, at + static_cast<std::size_t>(channel) * sampleBytes);
    }
    return filled;
}

}  // namespace tonemak
