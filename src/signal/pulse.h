#pragma once

#include <cstdint>
#include <exception>

#include "common/byte_sink.h"
#include "common/host.h"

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

// The pulse state of one running write: the two pulse lengths, PulseCarry, SamplePosition and
// the wave settings W uses. It lays pulses and single bytes onto consecutive 1-based positions
// of `out`, starting at position 1.
class PulseWriter {
  public:
    PulseWriter(PositionedWriter& out, double samplesPerShortPulse, double samplesPerLongPulse);

    // The settings for the samples that follow.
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

    PositionedWriter& out_;
    double SamplesPerShortPulse_;
    double SamplesPerLongPulse_;
    double PulseCarry_ = 0;
    std::int32_t SamplePosition_ = 0;
    WaveValues wave_;
    std::exception_ptr waveFailure_;
};

}  // namespace tonemak
