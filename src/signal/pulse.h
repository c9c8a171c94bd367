#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "common/byte_sink.h"
#include "signal/wave_parameters.h"

namespace tonemak {

// The wave settings as numbers: the shape and NumericValue of the volume and cut-level texts.
struct WaveValues {
    WaveShape shape = WaveShape::Sin;
    double volume = 100.0;
    double cutLevel = 100.0;

    friend bool operator==(const WaveValues&, const WaveValues&) = default;
};

// NumericValue of the parameter texts. May raise overflow (6) for an absurd decimal.
WaveValues waveValues(const WaveParameters& parameters);

// The sample value of one instant of a pulse at `phase` (0 the pulse's ideal start, 1 its end),
// on the 8-bit scale with 128 the mid level; not clipped (up to 512 at 300 percent volume).
// Raises overflow (6) only for enormous volumes or cut levels.
std::int32_t W(float phase, const WaveValues& wave);

// Where one pulse of ideal length `length` falls on the sample grid when its ideal start lies
// `carry` samples after the next sample instant: `count` = floor(length + carry) samples (none
// when 0 or less) and the carry handed to the next pulse. The writer and the length count
// both go through this, so that they cannot disagree.
struct PulseSpan {
    double count;
    double carryAfter;
};
PulseSpan pulseSpan(double length, double carry);

// How the pulse routines get their samples from W. W depends only on the phase and the wave
// values, and a run meets the same few thousand phases again and again, so by default each
// phase is computed once for the values in force; EverySample calls W for every sample, the
// plain way, and gives the same bytes.
enum class WEvaluation { Cached, EverySample };

// The clipped samples W gave for the wave values in force, by the exact bit pattern of the
// phase: a direct-mapped table with a full-key check, so that a hit is always the byte W would
// give again. Forgetting is one step: the table's generation moves on.
class SampleCache {
  public:
    SampleCache();

    // True, with `sample` set, when the phase's byte is held.
    bool find(float phase, std::uint8_t& sample) const {
        const Slot& slot = slots_[slotOf(phase)];
        if (slot.bits != bitsOf(phase) || (slot.tag >> 8) != generation_)
            return false;
        sample = static_cast<std::uint8_t>(slot.tag & 0xFF);
        return true;
    }
    void store(float phase, std::uint8_t sample);
    // Forgets every byte held (the wave values have changed).
    void forget();

    static constexpr unsigned kSlotBits = 14;

  private:
    struct Slot {
        std::uint32_t bits = 0;
        std::uint32_t tag = 0;  // generation << 8 | sample; generation 0 is never current
    };
    static std::uint32_t bitsOf(float phase) { return std::bit_cast<std::uint32_t>(phase); }
    static std::size_t slotOf(float phase) {
        return static_cast<std::size_t>((bitsOf(phase) * 2'654'435'761u) >> (32 - kSlotBits));
    }

    std::unique_ptr<Slot[]> slots_;
    std::uint32_t generation_ = 1;
};

// The pulse state of one running write: the two pulse lengths, PulseCarry, SamplePosition and
// the wave settings W uses. It lays pulses and single bytes onto consecutive 1-based positions
// of `out`, starting at position 1.
class PulseWriter {
  public:
    PulseWriter(PositionedWriter& out, double samplesPerShortPulse, double samplesPerLongPulse,
                WEvaluation evaluation = WEvaluation::Cached);

    // The settings for the samples that follow. Samples held for other values are forgotten.
    void setWave(const WaveValues& wave);
    // A reading of the settings that failed. Like a bad panel text, it fails only the next
    // sample that needs W; pulses without samples and plain bytes go on as before.
    void setWaveFailure(std::exception_ptr failure);

    // One pulse each; overflow (6) when SamplePosition would pass 2,147,483,647, or from W.
    void ShortPulse();
    void LongPulse();

    // One byte at the next position (header bytes, silence); leaves PulseCarry alone.
    void putNext(std::uint8_t byte);

    double PulseCarry() const { return PulseCarry_; }
    std::int32_t SamplePosition() const { return SamplePosition_; }

  private:
    void pulse(double length);
    void advance();
    std::uint8_t sample(float phase);

    PositionedWriter& out_;
    double SamplesPerShortPulse_;
    double SamplesPerLongPulse_;
    double PulseCarry_ = 0;
    std::int32_t SamplePosition_ = 0;
    WaveValues wave_;
    std::exception_ptr waveFailure_;
    std::unique_ptr<SampleCache> cache_;  // none for WEvaluation::EverySample
};

}  // namespace tonemak
