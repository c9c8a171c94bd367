#include "signal/pulse.h"

#include <cmath>
#include <limits>
#include <utility>

#include "common/error.h"
#include "common/numeric.h"

namespace tonemak {

WaveValues waveValues(const WaveParameters& parameters) {
    return {parameters.shape, NumericValue(parameters.volume), NumericValue(parameters.cutLevel)};
}

std::int32_t W(float phase, const WaveValues& wave) {
    float v = 0.0f;
    switch (wave.shape) {
        case WaveShape::Sin:
            // 6.28 rather than 2 pi: every tape this program has made ends its pulses that way.
            v = toSingle(std::sin(static_cast<double>(phase) * 6.28));
            break;
        case WaveShape::Square:
            // The ranges overlap at their ends; the first that holds wins.
            if (phase >= -0.5f && phase <= 0.0f) {
                v = -1.0f;
            } else if (phase >= 0.0f && phase <= 0.5f) {
                v = 1.0f;
            } else if (phase >= 0.5f && phase <= 1.0f) {
                v = -1.0f;
            } else if (phase >= 1.0f && phase <= 1.5f) {
                v = 1.0f;
            }
            break;
        case WaveShape::Rectangle:
            break;
    }

    const double c = wave.cutLevel / 100.0;
    const float upper = toSingle(c);
    if (upper < v)
        v = upper;
    const float lower = toSingle(-c);
    if (lower > v)
        v = lower;

    v = toSingle((wave.volume * 0.01) * static_cast<double>(v));

    // Exact in double: a single scaled by 128 and moved by 128 needs far fewer than 53 bits.
    return storeInt32(static_cast<double>(v) * 128.0 + 128.0);
}

PulseSpan pulseSpan(double length, double carry) {
    const double count = std::floor(length + carry);
    return {count, (length + carry) - count};
}

PulseWriter::PulseWriter(PositionedWriter& out, double samplesPerShortPulse,
                         double samplesPerLongPulse)
    : out_(out),
      SamplesPerShortPulse_(samplesPerShortPulse),
      SamplesPerLongPulse_(samplesPerLongPulse) {}

void PulseWriter::setWave(const WaveValues& wave) {
    wave_ = wave;
    waveFailure_ = nullptr;
}

void PulseWriter::setWaveFailure(std::exception_ptr failure) {
    waveFailure_ = std::move(failure);
}

void PulseWriter::ShortPulse() {
    pulse(SamplesPerShortPulse_);
}

void PulseWriter::LongPulse() {
    pulse(SamplesPerLongPulse_);
}

void PulseWriter::putNext(std::uint8_t byte) {
    advance();
    out_.put(SamplePosition_, byte);
}

void PulseWriter::advance() {
    if (SamplePosition_ == std::numeric_limits<std::int32_t>::max())
        throw Error(ErrorCode::Overflow, "signal too long");
    ++SamplePosition_;
}

void PulseWriter::pulse(double length) {
    const double carry = PulseCarry_;
    const PulseSpan span = pulseSpan(length, carry);
    if (span.count > 0) {
        const double step = 1.0 / length;
        for (std::int64_t k = 0; static_cast<double>(k) < span.count; ++k) {
            advance();
            if (waveFailure_)
                std::rethrow_exception(waveFailure_);
            const auto phase = static_cast<float>((static_cast<double>(k) - carry) * step);
            std::int32_t s = W(phase, wave_);
            if (s > 255)
                s = 255;
            if (s < 0)
                s = 0;
            out_.put(SamplePosition_, static_cast<std::uint8_t>(s));
        }
    }
    PulseCarry_ = span.carryAfter;
}

}  // namespace tonemak
