#include "signal/pulse.h"

#include <bit>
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

SampleCache::SampleCache() : slots_(std::make_unique<Slot[]>(std::size_t{1} << kSlotBits)) {}

void SampleCache::store(float phase, std::uint8_t sample) {
    Slot& slot = slots_[slotOf(phase)];
    slot.bits = bitsOf(phase);
    slot.tag = generation_ << 8 | sample;
}

void SampleCache::forget() {
    ++generation_;
    // The generation has 24 bits; before it wraps round, no slot may keep an old one that
    // could come back.
    if (generation_ == (std::uint32_t{1} << 24)) {
        for (std::size_t i = 0; i < (std::size_t{1} << kSlotBits); ++i) slots_[i] = Slot{};
        generation_ = 1;
    }
}

namespace {

// Equal as W sees them: the same bits, so that not even a zero of the other sign slips through.
bool sameWave(const WaveValues& a, const WaveValues& b) {
    return a.shape == b.shape &&
           std::bit_cast<std::uint64_t>(a.volume) == std::bit_cast<std::uint64_t>(b.volume) &&
           std::bit_cast<std::uint64_t>(a.cutLevel) == std::bit_cast<std::uint64_t>(b.cutLevel);
}

}  // namespace

PulseWriter::PulseWriter(PositionedWriter& out, double samplesPerShortPulse,
                         double samplesPerLongPulse, WEvaluation evaluation)
    : out_(out),
      SamplesPerShortPulse_(samplesPerShortPulse),
      SamplesPerLongPulse_(samplesPerLongPulse) {
    if (evaluation == WEvaluation::Cached)
        cache_ = std::make_unique<SampleCache>();
}

void PulseWriter::setWave(const WaveValues& wave) {
    if (cache_ && !sameWave(wave, wave_))
        cache_->forget();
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

namespace {

[[noreturn]] void signalTooLong() {
    throw Error(ErrorCode::Overflow, "signal too long");
}

}  // namespace

inline void PulseWriter::advance() {
    if (SamplePosition_ == std::numeric_limits<std::int32_t>::max())
        signalTooLong();
    ++SamplePosition_;
}

void PulseWriter::putNext(std::uint8_t byte) {
    advance();
    out_.put(SamplePosition_, byte);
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
            out_.put(SamplePosition_, sample(phase));
        }
    }
    PulseCarry_ = span.carryAfter;
}

std::uint8_t PulseWriter::sample(float phase) {
    std::uint8_t byte = 0;
    if (cache_ && cache_->find(phase, byte))
        return byte;
    // A W that fails stores nothing, so the same phase fails again at the next sample.
    std::int32_t s = W(phase, wave_);
    if (s > 255)
        s = 255;
    if (s < 0)
        s = 0;
    byte = static_cast<std::uint8_t>(s);
    if (cache_)
        cache_->store(phase, byte);
    return byte;
}

}  // namespace tonemak
