#include "signal/pulse.h"

#include <cmath>

#include "common/numeric.h"
#include "signal/pulse_writer_impl.h"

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

PulseWriter::PulseWriter(PositionedWriter& out, double samplesPerShortPulse,
                         double samplesPerLongPulse, WEvaluation evaluation)
    : impl_(std::make_unique<Impl>(out, samplesPerShortPulse, samplesPerLongPulse, evaluation)) {}

PulseWriter::~PulseWriter() = default;

void PulseWriter::setWave(const WaveValues& wave) {
    impl_->setWave(wave);
}

void PulseWriter::setWaveFailure(std::exception_ptr failure) {
    impl_->setWaveFailure(std::move(failure));
}

void PulseWriter::ShortPulse() {
    impl_->ShortPulse();
}

void PulseWriter::LongPulse() {
    impl_->LongPulse();
}

void PulseWriter::bitPulse(unsigned one) {
    impl_->bitPulse(one);
}

void PulseWriter::bitPulses(unsigned bits, int count) {
    impl_->bitPulses(bits, count);
}

void PulseWriter::putNext(std::uint8_t byte) {
    impl_->putNext(byte);
}

void PulseWriter::putRepeated(std::uint8_t byte, std::int32_t count) {
    impl_->putRepeated(byte, count);
}

void PulseWriter::putSamples(std::span<const std::uint8_t> samples) {
    impl_->putSamples(samples);
}

double PulseWriter::pulseCarry() const {
    return impl_->pulseCarry();
}

std::int32_t PulseWriter::samplePosition() const {
    return impl_->samplePosition();
}

}  // namespace tonemak
