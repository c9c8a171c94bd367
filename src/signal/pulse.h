#pragma once

// Names kept as the program's documents give them (src/README.md says how): W, ShortPulse,
// LongPulse, PulseCarry, SamplePosition, SamplesPerShortPulse, SamplesPerLongPulse.

#include <cstdint>
#include <exception>
#include <memory>
#include <span>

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

// How the pulse routines get their samples from W. W depends only on the phase and the wave
// values, and a run meets the same few thousand phases again and again, so by default each
// phase is computed once for the values in force and whole pulses are copied where their phases
// repeat (PulseRuns); EverySample calls W for every sample, the plain way, and gives the same
// bytes.
enum class WEvaluation { Cached, EverySample };

// The pulse state of one running write: the two pulse lengths, PulseCarry, SamplePosition and
// the wave settings W uses. It lays pulses and single bytes onto consecutive 1-based positions
// of `out`, starting at position 1. Its arithmetic and caches are the signal room's own
// (pulse_writer_impl.h).
class PulseWriter {
  public:
    PulseWriter(PositionedWriter& out, double samplesPerShortPulse, double samplesPerLongPulse,
                WEvaluation evaluation = WEvaluation::Cached);
    ~PulseWriter();
    PulseWriter(const PulseWriter&) = delete;
    PulseWriter& operator=(const PulseWriter&) = delete;

    // The settings for the samples that follow. Samples held for other values are forgotten.
    void setWave(const WaveValues& wave);
    // A reading of the settings that failed. Like a bad panel text, it fails only the next
    // sample that needs W; pulses without samples and plain bytes go on as before.
    void setWaveFailure(std::exception_ptr failure);

    // One pulse each; overflow (6) when SamplePosition would pass 2,147,483,647, or from W.
    void ShortPulse();
    void LongPulse();
    // LongPulse for a data bit of 1, ShortPulse for 0.
    void bitPulse(unsigned one);
    // The `count` pulses that the low `count` bits of `bits` stand for, the highest first:
    // LongPulse for each 1, ShortPulse for each 0.
    void bitPulses(unsigned bits, int count);

    // One byte at the next position (header bytes, silence); leaves PulseCarry alone.
    void putNext(std::uint8_t byte);
    // putNext(byte), `count` times.
    void putRepeated(std::uint8_t byte, std::int32_t count);
    // putNext of each sample in turn, in pieces (another encoding's own samples).
    void putSamples(std::span<const std::uint8_t> samples);

    double pulseCarry() const;
    std::int32_t samplePosition() const;

    class Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tonemak
