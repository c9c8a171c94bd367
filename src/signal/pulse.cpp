#include "signal/pulse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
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

namespace {

// Equal as W sees them: the same bits, so that not even a zero of the other sign slips through.
bool sameWave(const WaveValues& a, const WaveValues& b) {
    return a.shape == b.shape &&
           std::bit_cast<std::uint64_t>(a.volume) == std::bit_cast<std::uint64_t>(b.volume) &&
           std::bit_cast<std::uint64_t>(a.cutLevel) == std::bit_cast<std::uint64_t>(b.cutLevel);
}

}  // namespace

CarryUnits::CarryUnits(double shortLength, double longLength) {
    constexpr double kLimit = 1'125'899'906'842'624.0;  // 2^50
    if (!(shortLength >= 1 && shortLength < kLimit && longLength >= 1 && longLength < kLimit))
        return;
    // The exponent of each length: 2^exponent <= length < 2^(exponent + 1).
    const auto exponentOf = [](double length) {
        int exponent = 0;
        std::frexp(length, &exponent);
        return exponent - 1;
    };
    const int exponents[2] = {exponentOf(shortLength), exponentOf(longLength)};
    const int finest = std::min(exponents[0], exponents[1]);
    // In units a sum stays below 2^(coarsest + 2 + fraction); from 2^63 it would not fit.
    if (std::max(exponents[0], exponents[1]) - finest > kMostApart)
        return;
    fraction_ = static_cast<unsigned>(52 - finest);
    unit_ = std::ldexp(1.0, -static_cast<int>(fraction_));
    one_ = std::ldexp(1.0, static_cast<int>(fraction_));
    one64_ = std::uint64_t{1} << fraction_;
    const double lengths[2] = {shortLength, longLength};
    for (int i = 0; i < 2; ++i) {
        Lane& lane = lanes_[i];
        lane.length = static_cast<std::uint64_t>(lengths[i] * one_);
        const auto shift = static_cast<std::uint64_t>(exponents[i] - finest);
        lane.shift = shift;
        lane.boundary = std::uint64_t{1} << (exponents[i] + 1 + static_cast<int>(fraction_));
        lane.tie = shift >= 1 ? 1 : 0;
        lane.biasLow = shift >= 1 ? (std::uint64_t{1} << (shift - 1)) - 1 : 0;
        lane.biasStep = ((std::uint64_t{1} << shift) - 1) - lane.biasLow;
    }
    usable_ = true;
}

PulseWriter::PulseWriter(PositionedWriter& out, double samplesPerShortPulse,
                         double samplesPerLongPulse, WEvaluation evaluation)
    : out_(out),
      steps_{PulseStep(samplesPerShortPulse), PulseStep(samplesPerLongPulse)},
      units_(samplesPerShortPulse, samplesPerLongPulse) {
    if (evaluation == WEvaluation::Cached) {
        cache_ = std::make_unique<SampleCache>();
        runs_ = std::make_unique<PulseRuns>(samplesPerShortPulse, samplesPerLongPulse);
    }
}

void PulseWriter::setWave(const WaveValues& wave) {
    if (cache_ && !sameWave(wave, wave_)) {
        cache_->forget();
        // Generation 0 marks samples never filled in; a run is far too short to come round.
        if (++generation_ == 0)
            generation_ = 1;
    }
    wave_ = wave;
    waveFailure_ = nullptr;
}

void PulseWriter::setWaveFailure(std::exception_ptr failure) {
    waveFailure_ = std::move(failure);
}

void PulseWriter::ShortPulse() {
    pulse(0);
}

void PulseWriter::LongPulse() {
    pulse(1);
}

void PulseWriter::signalTooLong() {
    throw Error(ErrorCode::Overflow, "signal too long");
}

void PulseWriter::putNext(std::uint8_t byte) {
    advance();
    out_.put(SamplePosition, byte);
}

void PulseWriter::putRepeated(std::uint8_t byte, std::int32_t count) {
    constexpr std::int32_t kPiece = 4'096;
    while (count > 0) {
        const std::int32_t piece = std::min(count, kPiece);
        std::uint8_t* const to = SamplePosition <= kLastPosition - piece
                                     ? out_.room(static_cast<std::int64_t>(SamplePosition) + 1,
                                                 static_cast<std::size_t>(piece))
                                     : nullptr;
        if (!to) {
            putNext(byte);
            --count;
            continue;
        }
        std::memset(to, byte, static_cast<std::size_t>(piece));
        out_.took(static_cast<std::size_t>(piece));
        SamplePosition += piece;
        count -= piece;
    }
}

void PulseWriter::pulseSampleBySample(double length, double carry, double count) {
    const double step = 1.0 / length;
    for (std::int64_t k = 0; static_cast<double>(k) < count; ++k) {
        advance();
        if (waveFailure_)
            std::rethrow_exception(waveFailure_);
        const auto phase = static_cast<float>((static_cast<double>(k) - carry) * step);
        out_.put(SamplePosition, sample(phase));
    }
}

void PulseWriter::fillRun(int lane, const PulseStep& step, double carry, std::size_t count,
                          PulseRuns::Run* run) {
    float phases[PulseRuns::kMaxSamples] = {};
    pulsePhases(step.length(), carry, count, phases);
    if (!run)
        run = runs_->learn(lane, carry, count, phases);
    // A W that fails leaves the run's samples unfinished and its generation old.
    for (std::size_t k = 0; k < count; ++k) {
        advance();
        const std::uint8_t byte = sample(phases[k]);
        out_.put(SamplePosition, byte);
        if (run)
            run->samples[k] = byte;
    }
    if (run) {
        run->phases[run->loose] = phases[run->loose];
        run->generation = generation_;
        const UnitRange same = sameCarries(*run, units_, step.step(), carry);
        run->sameLow = same.low;
        run->sameHigh = same.high;
    }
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

namespace {

// SampleCache::find, out of the way of the loop below that seldom needs it: inlined, its
// look-up was made for every pulse before the test that it is needed.
[[gnu::noinline]] bool heldSample(const SampleCache& cache, float phase, std::uint8_t& sample) {
    return cache.find(phase, sample);
}

}  // namespace

// pulse() for as many of the pulses as come from the runs one after the other, each the run
// that the previous one's names; gives the number of pulses left, the first of which it could
// not copy. The state lives in locals for the loop: every byte stored into the output could,
// for the compiler, be one of the members, which would be read back from memory after each.
int PulseWriter::copiedPulses(unsigned bits, int count) {
    constexpr std::size_t kBlock = PulseRuns::kMaxSamples;
    const auto most = static_cast<std::size_t>(count) * kBlock;
    std::uint64_t units = 0;
    if (!runs_ || waveFailure_ || !runs_->enabled() || !units_.usable() ||
        SamplePosition > kLastPosition - static_cast<std::int32_t>(most) ||
        !units_.toUnits(PulseCarry, units))
        return count;
    std::uint8_t* const to = out_.room(static_cast<std::int64_t>(SamplePosition) + 1, most);
    std::int32_t last = runs_->last();
    if (!to || last < 0)
        return count;

    PulseRuns::Run* const runs = runs_->runs();
    const std::uint32_t generation = generation_;
    std::size_t written = 0;
    int left = count;
    while (left > 0) {
        const unsigned lane = (bits >> (left - 1)) & 1u;
        const CarryUnits::Span span = units_.span(lane, units);
        if (span.count > kBlock)
            break;
        const std::int32_t next = runs[last].next[lane];
        if (next < 0)
            break;
        const PulseRuns::Run& run = runs[next];
        if (run.generation != generation)
            break;
        // As copyRun: the run's samples, the loose one as the cache holds it where it differs.
        std::uint8_t* const pulse = to + written;
        if (units >= run.sameLow && units <= run.sameHigh) [[likely]] {
            copyBlock(pulse, run.samples);
        } else {
            const double carry = units_.toCarry(units);
            if (!(carry >= run.lowest && carry <= run.highest))
                break;
            const std::uint32_t at = run.loose;
            const auto phase =
                static_cast<float>((static_cast<double>(at) - carry) * steps_[lane].step());
            copyBlock(pulse, run.samples);
            if (std::bit_cast<std::uint32_t>(phase) !=
                    std::bit_cast<std::uint32_t>(run.phases[at]) &&
                !heldSample(*cache_, phase, pulse[at]))
                break;
        }
        written += span.count;
        units = span.carryAfter;
        last = next;
        --left;
    }
    out_.took(written);
    SamplePosition += static_cast<std::int32_t>(written);
    PulseCarry = units_.toCarry(units);
    runs_->followed(last, static_cast<std::uint32_t>(count - left));
    return left;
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
