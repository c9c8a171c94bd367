#include "signal/pulse_runs.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "signal/pulse_step.h"

namespace tonemak {

void pulsePhases(double length, double carry, std::size_t count, float* phases) {
    const double step = 1.0 / length;
    for (std::size_t k = 0; k < count; ++k)
        phases[k] = static_cast<float>((static_cast<double>(k) - carry) * step);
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

std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Of the phases but the loose one.
std::uint64_t hashOf(std::size_t count, std::size_t loose, const float* phases) {
    std::uint64_t hash = count * 2 + loose;
    for (std::size_t k = 0; k < count; ++k) {
        if (k != loose)
            hash = (hash ^ std::bit_cast<std::uint32_t>(phases[k])) * 0x100000001B3ull;
    }
    return hash ^ (hash >> 29);
}

}  // namespace

namespace {

// The value farthest from `from` towards `to`, `to` included, at which `holds` is still true.
// `holds` is true at `from` and on one unbroken stretch of values around it (each phase moves
// monotonically with the carry), so the end of that stretch is found by bisection.
template <typename Holds>
std::uint64_t farthestHolding(std::uint64_t from, std::uint64_t to, const Holds& holds) {
    if (holds(to))
        return to;
    std::uint64_t inside = from;
    std::uint64_t outside = to;
    while ((inside < outside ? outside - inside : inside - outside) > 1) {
        const std::uint64_t middle =
            inside < outside ? inside + (outside - inside) / 2 : outside + (inside - outside) / 2;
        (holds(middle) ? inside : outside) = middle;
    }
    return inside;
}

}  // namespace

PulseRuns::PulseRuns(double shortLength, double longLength) {
    lanes_[0].length = shortLength;
    lanes_[1].length = longLength;
    for (Lane& lane : lanes_) lane.sightings.resize(std::size_t{1} << kSightingBits);
    runs_.reserve(kMaxRuns);
}

PulseRuns::Run* PulseRuns::search(int laneIndex, double carry) {
    const std::vector<std::int32_t>& byLowest = lanes_[laneIndex].byLowest;
    // The last run whose lowest carry is not above `carry`.
    std::size_t begin = 0;
    std::size_t end = byLowest.size();
    while (begin < end) {
        const std::size_t middle = begin + (end - begin) / 2;
        if (runs_[static_cast<std::size_t>(byLowest[middle])].lowest <= carry)
            begin = middle + 1;
        else
            end = middle;
    }
    std::int32_t found = -1;
    if (begin > 0 && carry <= runs_[static_cast<std::size_t>(byLowest[begin - 1])].highest)
        found = byLowest[begin - 1];
    if (found >= 0 && last_ >= 0)
        runs_[static_cast<std::size_t>(last_)].next[laneIndex] = found;
    last_ = found;
    return found >= 0 ? &runs_[static_cast<std::size_t>(found)] : nullptr;
}

bool PulseRuns::sameTail(const Lane& lane, double carry, std::size_t count, std::size_t loose,
                         const float* phases) const {
    if (pulseSpan(lane.length, carry).count != static_cast<double>(count))
        return false;
    float other[kMaxSamples];
    pulsePhases(lane.length, carry, count, other);
    for (std::size_t k = 0; k < count; ++k) {
        if (k != loose &&
            std::bit_cast<std::uint32_t>(other[k]) != std::bit_cast<std::uint32_t>(phases[k]))
            return false;
    }
    return true;
}

// Carries from 0 up to below 1 are non-negative doubles, whose bit patterns run in the order of
// their values; each bound is the last pattern whose pulse still has the run's later phases.
void PulseRuns::widen(const Lane& lane, Run& run, double low, double high) const {
    const auto same = [&](std::uint64_t pattern) {
        return sameTail(lane, std::bit_cast<double>(pattern), run.count, run.loose, run.phases);
    };
    run.lowest = std::bit_cast<double>(farthestHolding(bitsOf(low), 0, same));
    run.highest = std::bit_cast<double>(farthestHolding(bitsOf(high), bitsOf(1.0) - 1, same));
}

PulseRuns::Run* PulseRuns::learn(int laneIndex, double carry, std::size_t count,
                                 const float* phases) {
    Lane& lane = lanes_[laneIndex];
    Run* made = nullptr;
    // The instant nearest the pulse's start: the first for a carry below 0.5, else the second.
    const std::size_t loose = count >= 2 && carry >= 0.5 ? 1 : 0;
    const std::uint64_t hash = hashOf(count, loose, phases);
    Sighting& sighting = lane.sightings[hash >> (64 - kSightingBits)];
    if (sighting.count == count && sighting.loose == loose && sighting.hash == hash &&
        runs_.size() < kMaxRuns && sameTail(lane, sighting.carry, count, loose, phases)) {
        const auto index = static_cast<std::int32_t>(runs_.size());
        Run& run = runs_.emplace_back();
        run.count = static_cast<std::uint32_t>(count);
        run.loose = static_cast<std::uint32_t>(loose);
        std::copy(phases, phases + count, run.phases);
        widen(lane, run, std::min(carry, sighting.carry), std::max(carry, sighting.carry));
        const auto at =
            std::upper_bound(lane.byLowest.begin(), lane.byLowest.end(), run.lowest,
                             [this](double lowest, std::int32_t i) {
                                 return lowest < runs_[static_cast<std::size_t>(i)].lowest;
                             });
        lane.byLowest.insert(at, index);
        sighting = Sighting{};
        if (last_ >= 0)
            runs_[static_cast<std::size_t>(last_)].next[laneIndex] = index;
        last_ = index;
        made = &run;
    } else {
        sighting = Sighting{hash, carry, static_cast<std::uint32_t>(count),
                            static_cast<std::uint32_t>(loose)};
        ++missed_;
    }
    if (looked_ >= kWindow) {
        // Most pulses not found in the runs: the phases do not repeat enough to pay for the
        // look-ups, and the pulses go sample by sample from here on.
        if (missed_ * 2 > looked_)
            enabled_ = false;
        looked_ = 0;
        missed_ = 0;
    }
    return made;
}

// Each phase moves monotonically with the carry, so the carries that give the run's tail (its
// interval) and its loose phase too are an interval around the carry that filled it in, found
// by bisection over the whole numbers of units.
UnitRange sameCarries(const PulseRuns::Run& run, const CarryUnits& units, double step,
                      double carry) {
    std::uint64_t filled = 0;
    if (!units.usable() || !units.toUnits(carry, filled))
        return {};
    const auto same = [&](std::uint64_t whole) {
        const double c = units.toCarry(whole);
        if (!(c >= run.lowest && c <= run.highest))
            return false;
        const auto phase = static_cast<float>((static_cast<double>(run.loose) - c) * step);
        return std::bit_cast<std::uint32_t>(phase) ==
               std::bit_cast<std::uint32_t>(run.phases[run.loose]);
    };
    if (!same(filled))
        return {};
    std::uint64_t half = 0;
    units.toUnits(0.5, half);
    const std::uint64_t last = 2 * half - 1;  // the largest carry below 1
    return {farthestHolding(filled, 0, same), farthestHolding(filled, last, same)};
}

}  // namespace tonemak
