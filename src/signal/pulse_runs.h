#pragma once

// Inside the signal room: the samples W gave, held for the phases and the pulses met again.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "signal/carry_units.h"

namespace tonemak {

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

}  // namespace tonemak
