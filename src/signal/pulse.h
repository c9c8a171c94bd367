#pragma once

// Names kept as the program's documents give them (src/README.md says how): W, ShortPulse,
// LongPulse, PulseCarry, SamplePosition, SamplesPerShortPulse, SamplesPerLongPulse.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// std::floor, without its call for the sums a pulse makes: a positive double below 2^52 has its
// floor exactly in an integer. Zeros of either sign and everything else go to std::floor, so
// the result is std::floor's to the bit.
inline double pulseFloor(double x) {
    if (x > 0 && x < 4'503'599'627'370'496.0)
        return static_cast<double>(static_cast<std::int64_t>(x));
    return std::floor(x);
}

inline PulseSpan pulseSpan(double length, double carry) {
    const double count = pulseFloor(length + carry);
    return {count, (length + carry) - count};
}

// pulseSpan for one length, with the floor of the length worked out beforehand. Each pulse's
// carry waits for the one before, so this sum and floor are the one chain that cannot overlap
// with anything; for a carry from 0 to below 1 the floor of the sum is one of three known whole
// numbers, picked by two comparisons instead of a conversion to an integer and back. Same
// numbers as pulseSpan to the bit.
class PulseStep {
  public:
    explicit PulseStep(double length)
        : length_(length),
          // From 1 the sum has no bits below 2^-52, and below 2^50 the three wholes are exact.
          simple_(length >= 1 && length < 1'125'899'906'842'624.0),
          whole_(simple_ ? std::floor(length) : 0),
          whole1_(whole_ + 1),
          whole2_(whole_ + 2),
          step_(1.0 / length) {}

    double length() const { return length_; }
    // The phase step of the pulse routine, 1 / length.
    double step() const { return step_; }

    PulseSpan span(double carry) const {
        if (simple_ && carry >= 0 && carry < 1) {
            // length <= sum < whole + 2 before rounding, so whole <= sum <= whole + 2 after it.
            const double sum = length_ + carry;
            const double count = pick(sum);
            return {count, sum - count};
        }
        return pulseSpan(length_, carry);
    }

  private:
    // The whole number that `sum` has reached. Which one it is depends on the carry, which is as
    // good as random to the processor: a branch on it would be guessed wrong at about every
    // other pulse, so the choice is made by masks (GCC turns the plain comparisons into a
    // branch).
    double pick(double sum) const {
#if defined(__SSE2__)
        const __m128d s = _mm_set_sd(sum);
        const __m128d one = _mm_cmpge_sd(s, _mm_set_sd(whole1_));
        const __m128d two = _mm_cmpge_sd(s, _mm_set_sd(whole2_));
        __m128d count =
            _mm_or_pd(_mm_and_pd(one, _mm_set_sd(whole1_)), _mm_andnot_pd(one, _mm_set_sd(whole_)));
        count = _mm_or_pd(_mm_and_pd(two, _mm_set_sd(whole2_)), _mm_andnot_pd(two, count));
        return _mm_cvtsd_f64(count);
#else
        double count = whole_;
        count = sum >= whole1_ ? whole1_ : count;
        count = sum >= whole2_ ? whole2_ : count;
        return count;
#endif
    }

    double length_;
    bool simple_;
    double whole_;
    double whole1_;
    double whole2_;
    double step_;
};

// PulseStep::span for the two lengths of a writer, to the bit, with each carry held as a whole
// number of units: 2^-fraction, the spacing of the doubles at the shorter length. A carry
// handed on from +0 is always such a whole number, since the sum it is cut from is a double no
// finer than that. The double sum's one rounding, to the nearest double and to even on a tie,
// is then done on the whole numbers, where a sum that lies beyond the next power of two rounds
// to twice the spacing of the one below it. Whole-number steps wait less on one another than
// the double ones, and each pulse's carry waits on the one before.
class CarryUnits {
  public:
    struct Span {
        std::uint64_t count;
        std::uint64_t carryAfter;  // in units
    };

    // Usable when both lengths are from 1 to below 2^50 (PulseStep's short way), their powers of
    // two at most kMostApart apart (the writer's are one apart).
    CarryUnits(double shortLength, double longLength);
    static constexpr int kMostApart = 8;
    bool usable() const { return usable_; }

    // The carry in units, when it is a whole number of them from +0 to below 1.
    bool toUnits(double carry, std::uint64_t& units) const {
        if (!(carry >= 0 && carry < 1) || std::signbit(carry))
            return false;
        const double scaled = carry * one_;
        const auto whole = static_cast<std::int64_t>(scaled);
        units = static_cast<std::uint64_t>(whole);
        return static_cast<double>(whole) == scaled;
    }
    // lane 0 the short length, 1 the long; `carry` below 1 in units.
    Span span(unsigned lane, std::uint64_t carry) const {
        const Lane& l = lanes_[lane];
        const std::uint64_t sum = l.length + carry;  // exact
        // All ones for a sum beyond the boundary, by arithmetic: GCC would make a comparison a
        // branch, guessed wrong as often as the carries fall either side.
        const auto high =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(l.boundary - 1 - sum) >> 63);
        const std::uint64_t shift = l.shift + (high & 1);
        const std::uint64_t tie = l.tie | (high & 1);
        const std::uint64_t bias = l.biasLow + (high & l.biasStep);
        // Round to a multiple of 2^shift, to the nearest and to the even one on a tie.
        const std::uint64_t rounded = ((sum + bias + ((sum >> shift) & tie)) >> shift) << shift;
        return {rounded >> fraction_, rounded & (one64_ - 1)};
    }
    // Exact: below 2^52 units, and the unit a power of two.
    double toCarry(std::uint64_t units) const {
        return static_cast<double>(static_cast<std::int64_t>(units)) * unit_;
    }

  private:
    struct Lane {
        std::uint64_t length = 0;    // in units, exact
        std::uint64_t boundary = 0;  // the power of two above the length, in units
        std::uint64_t shift = 0;     // log2 of the spacing of the doubles at the length, in units
        std::uint64_t tie = 0;       // 1 where that spacing is more than one unit
        std::uint64_t biasLow = 0;   // half that spacing less one, or 0
        std::uint64_t biasStep = 0;  // what beyond the boundary adds to it
    };

    bool usable_ = false;
    unsigned fraction_ = 0;
    double unit_ = 0;
    double one_ = 0;  // 1 in units
    std::uint64_t one64_ = 0;
    Lane lanes_[2];
};

// How the pulse routines get their samples from W. W depends only on the phase and the wave
// values, and a run meets the same few thousand phases again and again, so by default each
// phase is computed once for the values in force and whole pulses are copied where their phases
// repeat (PulseRuns); EverySample calls W for every sample, the plain way, and gives the same
// bytes.
enum class WEvaluation { Cached, EverySample };

// The phases of the samples of one pulse of ideal length `length` that starts `carry` samples
// after the next sample instant: phases[k] for k below `count` (pulseSpan's count), computed
// exactly as the pulse routine computes them.
void pulsePhases(double length, double carry, std::size_t count, float* phases);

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

// Whole pulses, for the pulses whose sample phases have been met before.
//
// A pulse's phases depend only on its length and the carry it starts with, and each of them, like
// the sample count, moves monotonically with the carry (a subtraction, a multiplication by a
// positive step and a rounding, each monotonic). So the carries that give one sequence of phases
// form an interval, and a pulse whose carry lies within a known interval has exactly the phases,
// and for the same wave values the samples, held for it. The carries themselves hardly ever
// repeat: rounding makes nearly every one a new bit pattern, so they are never the key.
//
// The intervals leave out one phase, the loose one: that of the sample instant nearest the
// pulse's start, the first for a carry below 0.5 and the second above. It is the finest of them:
// for a start just before or after an instant it is a new tiny number at nearly every pulse, so
// it is computed for every pulse and only its sample looked up afresh when it differs from the
// run's.
//
// A sequence becomes a run when it is met for the second time; its interval is then widened to
// every carry that gives it, found by bisection over the bit patterns of the carries. Each run
// remembers which run followed it last for a pulse of either length, which is nearly always the
// next one again. When most pulses meet new sequences (a rate whose carries never settle), the
// runs stop being consulted.
class PulseRuns {
  public:
    static constexpr std::size_t kMaxSamples = 64;  // longer pulses go sample by sample
    static constexpr std::size_t kMaxRuns = 512;    // for both lengths together

    struct Run {
        double lowest = 0;   // the carries that give the phases but the loose one: lowest to
        double highest = 0;  // highest
        std::uint32_t generation = 0;  // the samples hold W's bytes of that generation's values
        std::uint32_t count = 0;
        std::uint32_t loose = 0;          // 0 or 1
        std::int32_t next[2] = {-1, -1};  // the run met next by a pulse of each length, or -1
        // sameCarries() for the samples held, set by the writer when it fills them in: none
        // while sameLow is above sameHigh.
        std::uint64_t sameLow = 1;
        std::uint64_t sameHigh = 0;
        float phases[kMaxSamples];  // the loose one that of the pulse that filled its sample
        std::uint8_t samples[kMaxSamples];
    };

    // Lane 0 holds the pulses of `shortLength`, lane 1 those of `longLength`.
    PulseRuns(double shortLength, double longLength);

    // False once the runs have stopped paying for themselves.
    bool enabled() const { return enabled_; }

    // The run for a pulse of `lane` with `carry` (0 <= carry < 1), or null.
    Run* find(int lane, double carry) {
        ++looked_;
        if (last_ >= 0) {
            const std::int32_t next = runs_[static_cast<std::size_t>(last_)].next[lane];
            if (next >= 0) {
                Run& run = runs_[static_cast<std::size_t>(next)];
                if (carry >= run.lowest && carry <= run.highest) {
                    last_ = next;
                    return &run;
                }
            }
        }
        return search(lane, carry);
    }

    // After find() gave null: `phases` are those of the pulse. Gives the run made for them when
    // they have been met before (its samples still to be filled in), else null.
    Run* learn(int lane, double carry, std::size_t count, const float* phases);

    std::size_t size() const { return runs_.size(); }

    // For a loop that keeps the previous pulse's run to itself: the runs, the run of the
    // previous pulse (or -1) and, when the loop ends, the run it got to and how many pulses it
    // found by the previous run's guess. Such pulses count as found by find().
    Run* runs() { return runs_.data(); }
    std::int32_t last() const { return last_; }
    void followed(std::int32_t last, std::uint32_t pulses) {
        last_ = last;
        looked_ += pulses;
    }

  private:
    struct Sighting {
        std::uint64_t hash = 0;
        double carry = 0;
        std::uint32_t count = 0;  // 0: the slot is empty
        std::uint32_t loose = 0;
    };
    struct Lane {
        double length = 0;
        std::vector<std::int32_t> byLowest;  // the lane's runs in the order of their carries
        std::vector<Sighting> sightings;
    };
    static constexpr unsigned kSightingBits = 12;
    static constexpr std::uint32_t kWindow = 1'024;  // pulses between two looks at the misses

    Run* search(int lane, double carry);
    bool sameTail(const Lane& lane, double carry, std::size_t count, std::size_t loose,
                  const float* phases) const;
    void widen(const Lane& lane, Run& run, double low, double high) const;

    Lane lanes_[2];
    std::vector<Run> runs_;
    std::int32_t last_ = -1;  // the run of the previous pulse, or -1
    bool enabled_ = true;
    std::uint32_t looked_ = 0;
    std::uint32_t missed_ = 0;
};

// Whole numbers of CarryUnits' units from low to high; none while low is above high.
struct UnitRange {
    std::uint64_t low = 1;
    std::uint64_t high = 0;
};

// The carries, in units, that give every phase that `run` holds, the loose one too, for pulses
// whose phase step is `step`: an interval around `carry`, a carry that gives them all. None where
// `carry` is no whole number of units or does not give them.
UnitRange sameCarries(const PulseRuns::Run& run, const CarryUnits& units, double step,
                      double carry);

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
    // LongPulse for a data bit of 1, ShortPulse for 0.
    void bitPulse(unsigned one) { pulse(static_cast<int>(one)); }

    // The `count` pulses that the low `count` bits of `bits` stand for, the highest first:
    // LongPulse for each 1, ShortPulse for each 0.
    void bitPulses(unsigned bits, int count) {
        while (count > 0) {
            count = copiedPulses(bits, count);
            if (count > 0)
                bitPulse((bits >> --count) & 1u);
        }
    }

    // One byte at the next position (header bytes, silence); leaves PulseCarry alone.
    void putNext(std::uint8_t byte);
    // putNext(byte), `count` times.
    void putRepeated(std::uint8_t byte, std::int32_t count);

    double pulseCarry() const { return PulseCarry; }
    std::int32_t samplePosition() const { return SamplePosition; }

  private:
    void pulse(int lane) {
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
