#pragma once

// Names kept as the program's documents give them (src/README.md says how): ShortPulse,
// LongPulse, PulseCarry, SamplePosition.

// Inside the signal room: the pulse writer's state and its loops, kept out of pulse.h so that
// only the files that lay pulses see them.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <span>

#include "common/byte_sink.h"
#include "signal/carry_units.h"
#include "signal/pulse.h"
#include "signal/pulse_runs.h"
#include "signal/pulse_step.h"

namespace tonemak {

// PulseWriter's state and work; each public function does what PulseWriter's of that name
// promises.
class PulseWriter::Impl {
  public:
    Impl(PositionedWriter& out, double samplesPerShortPulse, double samplesPerLongPulse,
         WEvaluation evaluation);

    void setWave(const WaveValues& wave);
    void setWaveFailure(std::exception_ptr failure);

    void ShortPulse() { pulse(0); }
    void LongPulse() { pulse(1); }
    void bitPulse(unsigned one) { pulse(static_cast<int>(one)); }
    void bitPulses(unsigned bits, int count) {
        while (count > 0) {
            count = copiedPulses(bits, count);
            if (count > 0)
                bitPulse((bits >> --count) & 1u);
        }
    }

    void putNext(std::uint8_t byte);
    void putRepeated(std::uint8_t byte, std::int32_t count);
    void putSamples(std::span<const std::uint8_t> samples);

    double pulseCarry() const { return PulseCarry; }
    std::int32_t samplePosition() const { return SamplePosition; }

  private:
    void pulse(int lane) {
        if (!runs_) {
            plainPulse(lane);
            return;
        }
        const PulseStep& step = steps_[lane];
        const double carry = PulseCarry;
        const PulseSpan span = step.span(carry);
        if (span.count > 0) {
            // The runs only where every sample of the pulse is sure to be written: no failed
            // reading of the settings, room left in SamplePosition, a carry from +0 to below 1.
            if (runs_ && span.count <= static_cast<double>(PulseRuns::kMaxSamples) &&
                SamplePosition <=
                    kLastPosition - static_cast<std::int32_t>(PulseRuns::kMaxSamples) &&
                std::bit_cast<std::uint64_t>(carry) < std::bit_cast<std::uint64_t>(1.0) &&
                !waveFailure_ && runs_->enabled()) {
                const auto count = static_cast<std::size_t>(span.count);
                PulseRuns::Run* run = runs_->find(lane, carry);
                if (run && run->generation == generation_)
                    copyRun(*run, step, carry, count);
                else
                    fillRun(lane, step, carry, count, run);
            } else {
                pulseSampleBySample(step.length(), carry, span.count);
            }
        }
        PulseCarry = span.carryAfter;
    }
    // The plain path (WEvaluation::EverySample) that the tests and fuzz targets hold the other
    // to: the floor of the sum as std::floor gives it, and W for every sample. It shares none of
    // the arithmetic it checks (PulseStep's pick, CarryUnits, the runs and caches).
    void plainPulse(int lane) {
        const double length = steps_[lane].length();
        const double carry = PulseCarry;
        const double sum = length + carry;
        const double count = std::floor(sum);
        if (count > 0)
            pulseSampleBySample(length, carry, count);
        PulseCarry = sum - count;
    }
    void copyRun(const PulseRuns::Run& run, const PulseStep& step, double carry,
                 std::size_t count) {
        const std::size_t loose = run.loose;
        const auto phase = static_cast<float>((static_cast<double>(loose) - carry) * step.step());
        if (std::bit_cast<std::uint32_t>(phase) ==
            std::bit_cast<std::uint32_t>(run.phases[loose])) {
            const std::int64_t position = static_cast<std::int64_t>(SamplePosition) + 1;
            if (std::uint8_t* to = out_.room(position, PulseRuns::kMaxSamples)) {
                copyBlock(to, run.samples);
                out_.took(count);
            } else {
                out_.put(position, std::span<const std::uint8_t>(run.samples, count));
            }
            SamplePosition += static_cast<std::int32_t>(count);
            return;
        }
        if (loose == 1)
            putNext(run.samples[0]);
        putNext(sample(phase));
        out_.put(static_cast<std::int64_t>(SamplePosition) + 1,
                 std::span<const std::uint8_t>(run.samples + loose + 1, count - loose - 1));
        SamplePosition += static_cast<std::int32_t>(count - loose - 1);
    }
    // A run's 64 samples whole, the bytes beyond its count to be written over by what follows:
    // a copy whose length varied would branch on the two lengths, which alternate at random.
    // Four pieces of 16 written out, since GCC keeps a loop over them a loop and makes one copy
    // of 64 bytes a string instruction, both slower.
    static void copyBlock(std::uint8_t* to, const std::uint8_t (&block)[PulseRuns::kMaxSamples]) {
        static_assert(PulseRuns::kMaxSamples == 64);
        std::memcpy(to, block, 16);
        std::memcpy(to + 16, block + 16, 16);
        std::memcpy(to + 32, block + 32, 16);
        std::memcpy(to + 48, block + 48, 16);
    }
    void fillRun(int lane, const PulseStep& step, double carry, std::size_t count,
                 PulseRuns::Run* run);
    int copiedPulses(unsigned bits, int count);
    void pulseSampleBySample(double length, double carry, double count);
    void advance() {
        if (SamplePosition == kLastPosition)
            signalTooLong();
        ++SamplePosition;
    }
    [[noreturn]] static void signalTooLong();
    std::uint8_t sample(float phase);

    static constexpr std::int32_t kLastPosition = 2'147'483'647;

    PositionedWriter& out_;
    PulseStep steps_[2];  // SamplesPerShortPulse and SamplesPerLongPulse, with their steps
    CarryUnits units_;
    double PulseCarry = 0;
    std::int32_t SamplePosition = 0;
    WaveValues wave_;
    std::exception_ptr waveFailure_;
    std::unique_ptr<SampleCache> cache_;  // none for WEvaluation::EverySample
    std::unique_ptr<PulseRuns> runs_;     // none for WEvaluation::EverySample
    std::uint32_t generation_ = 1;        // of the wave values in force, for the runs' samples
};

}  // namespace tonemak
