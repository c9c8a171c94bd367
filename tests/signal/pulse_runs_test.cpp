// The exact shortcuts of the pulse routine: PulseStep's sum and floor, and the runs of whole
// pulses that PulseRuns keeps by intervals of carries. Their bytes against the plain path are
// in w_cache_test.cpp; here each piece is held to the arithmetic it stands for.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "signal/carry_units.h"
#include "signal/pulse.h"
#include "signal/pulse_runs.h"
#include "signal/pulse_step.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {
namespace {

std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// The plain routine's own words: floor, then the sum less the floor.
PulseSpan plainSpan(double length, double carry) {
    const double count = std::floor(length + carry);
    return {count, (length + carry) - count};
}

std::vector<double> lengthsToTry() {
    std::vector<double> lengths;
    for (const char* baud : {"2000", "1200", "1500", "1633.33333333333", "2100", "300", "5000",
                             "-2000", "100000", "0.0001"}) {
        const PulseLengths pulse = pulseLengths(baud);
        lengths.push_back(pulse.SamplesPerShortPulse);
        lengths.push_back(pulse.SamplesPerLongPulse);
    }
    for (const double length :
         {1.0, std::nextafter(1.0, 0.0), 0.5, 7.0, 1e15, 1.2e15, 4.5e15, 1e300, -1e300, 0.0, -0.0})
        lengths.push_back(length);
    return lengths;
}

std::vector<double> carriesToTry() {
    std::vector<double> carries = {0.0,    -0.0,     0.35,
                                   0.7,    0.05,     0.5,
                                   0.25,   0.75,     std::nextafter(1.0, 0.0),
                                   1e-300, 4.9e-324, 1.0,
                                   -0.25,  2.5,      std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(2'024u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 2'000; ++i) carries.push_back(unit(random));
    return carries;
}

TEST(PulseStep, GivesPulseSpanToTheBit) {
    for (const double length : lengthsToTry()) {
        const PulseStep step(length);
        for (const double carry : carriesToTry()) {
            const PulseSpan plain = plainSpan(length, carry);
            const PulseSpan quick = step.span(carry);
            const PulseSpan inline_ = pulseSpan(length, carry);
            ASSERT_EQ(bits(quick.count), bits(plain.count)) << length << " + " << carry;
            ASSERT_EQ(bits(quick.carryAfter), bits(plain.carryAfter)) << length << " + " << carry;
            ASSERT_EQ(bits(inline_.count), bits(plain.count)) << length << " + " << carry;
            ASSERT_EQ(bits(inline_.carryAfter), bits(plain.carryAfter)) << length << " + " << carry;
        }
    }
}

// The whole number a pulse's sum has reached, by comparisons: the plain way, which builds
// without SSE2, and the way by masks, which the writer takes where SSE2 is at hand.
TEST(PickWhole, BothWaysGiveTheWholeNumberReached) {
    const auto below = [](double x) { return std::nextafter(x, 0.0); };
    std::vector<double> wholes = {0.0, 1.0, 7.0, 14.0, 18.0, 1'125'899'906'842'623.0};
    for (const char* baud : {"2000", "1200", "1633.33333333333", "300"}) {
        wholes.push_back(std::floor(pulseLengths(baud).SamplesPerShortPulse));
        wholes.push_back(std::floor(pulseLengths(baud).SamplesPerLongPulse));
    }
    for (const double whole : wholes) {
        SCOPED_TRACE(whole);
        const struct {
            double sum;
            double reached;
        } cases[] = {
            {whole, whole},         {whole + 0.5, whole},     {below(whole + 1), whole},
            {whole + 1, whole + 1}, {whole + 1.5, whole + 1}, {below(whole + 2), whole + 1},
            {whole + 2, whole + 2},
        };
        for (const auto& c : cases) {
            ASSERT_EQ(bits(pickWholeScalar(c.sum, whole, whole + 1, whole + 2)), bits(c.reached))
                << c.sum;
#if defined(__SSE2__)
            ASSERT_EQ(bits(pickWholeSse2(c.sum, whole, whole + 1, whole + 2)), bits(c.reached))
                << c.sum;
#endif
            ASSERT_EQ(bits(pickWhole(c.sum, whole, whole + 1, whole + 2)), bits(c.reached))
                << c.sum;
        }
    }
    // And the two ways alike over the sums that the writer's lengths and many carries make.
    for (const double length : lengthsToTry()) {
        if (!(length >= 1 && length < 1'125'899'906'842'624.0))
            continue;  // PulseStep's plain way: no pick
        const double whole = std::floor(length);
        for (const double carry : carriesToTry()) {
            if (!(carry >= 0 && carry < 1))
                continue;
            const double sum = length + carry;
            const double scalar = pickWholeScalar(sum, whole, whole + 1, whole + 2);
            ASSERT_EQ(bits(scalar), bits(std::floor(sum))) << length << " + " << carry;
#if defined(__SSE2__)
            ASSERT_EQ(bits(pickWholeSse2(sum, whole, whole + 1, whole + 2)), bits(scalar))
                << length << " + " << carry;
#endif
        }
    }
}

TEST(PulseStep, CarriesOfALongRunAsThePlainArithmeticMakesThem) {
    // The carry of each pulse is made from the one before, so one wrong bit would show in every
    // carry after it.
    for (const char* baud : {"2000", "1500", "1633.33333333333"}) {
        const PulseLengths lengths = pulseLengths(baud);
        const PulseStep steps[] = {PulseStep(lengths.SamplesPerShortPulse),
                                   PulseStep(lengths.SamplesPerLongPulse)};
        std::mt19937 random(7u);
        double plain = 0;
        double quick = 0;
        for (int i = 0; i < 200'000; ++i) {
            const unsigned lane = random() & 1;
            plain = plainSpan(steps[lane].length(), plain).carryAfter;
            quick = steps[lane].span(quick).carryAfter;
            ASSERT_EQ(bits(quick), bits(plain)) << baud << " at pulse " << i;
        }
    }
}

// Pairs of lengths for CarryUnits: the writer's at several rates, and pairs whose sums cross a
// power of two in either lane, where the spacing of the doubles doubles, with one lane up to
// four times as coarse as the other.
std::vector<std::pair<double, double>> lengthPairsToTry() {
    std::vector<std::pair<double, double>> pairs;
    for (const char* baud : {"2000", "1200", "1500", "1633.33333333333", "2100", "2400", "300",
                             "5000", "1800", "14700"}) {
        const PulseLengths pulse = pulseLengths(baud);
        pairs.emplace_back(pulse.SamplesPerShortPulse, pulse.SamplesPerLongPulse);
    }
    for (const auto& pair : std::vector<std::pair<double, double>>{{3.9, 7.8},
                                                                   {1.5, 3.0},
                                                                   {1.1, 7.9},
                                                                   {7.9, 1.1},
                                                                   {1.0, 1.0},
                                                                   {std::nextafter(2.0, 0.0), 2.0},
                                                                   {63.999, 127.5},
                                                                   {1.5, 511.9},  // 2^8 apart
                                                                   {1e14 + 0.3, 3e14 + 0.7}})
        pairs.push_back(pair);
    return pairs;
}

TEST(CarryUnits, GivesPulseSpanToTheBit) {
    std::mt19937_64 random(99u);
    for (const auto& [shortLength, longLength] : lengthPairsToTry()) {
        const CarryUnits units(shortLength, longLength);
        ASSERT_TRUE(units.usable()) << shortLength << ", " << longLength;
        const double lengths[] = {shortLength, longLength};
        // Carries as the unit makes them: every whole number of units below 1, drawn at random,
        // and the ends.
        std::uint64_t half = 0;
        ASSERT_TRUE(units.toUnits(0.5, half));
        const std::uint64_t one = 2 * half;
        std::vector<std::uint64_t> carries = {0, 1, 2, 3, one / 2, one / 2 + 1, one - 1, one - 2};
        for (int i = 0; i < 5'000; ++i) carries.push_back(random() % one);
        for (const std::uint64_t carry : carries) {
            for (unsigned lane = 0; lane < 2; ++lane) {
                const double c = units.toCarry(carry);
                std::uint64_t back = 0;
                ASSERT_TRUE(units.toUnits(c, back));
                ASSERT_EQ(back, carry);
                const PulseSpan plain = plainSpan(lengths[lane], c);
                const CarryUnits::Span quick = units.span(lane, carry);
                ASSERT_EQ(static_cast<double>(quick.count), plain.count)
                    << lengths[lane] << " + " << c;
                ASSERT_EQ(bits(units.toCarry(quick.carryAfter)), bits(plain.carryAfter))
                    << lengths[lane] << " + " << c;
            }
        }
    }
}

TEST(CarryUnits, CarriesOfALongRunAsThePlainArithmeticMakesThem) {
    for (const auto& [shortLength, longLength] : lengthPairsToTry()) {
        const CarryUnits units(shortLength, longLength);
        const double lengths[] = {shortLength, longLength};
        std::mt19937 random(7u);
        double plain = 0;
        std::uint64_t quick = 0;
        for (int i = 0; i < 100'000; ++i) {
            const unsigned lane = random() & 1;
            plain = plainSpan(lengths[lane], plain).carryAfter;
            quick = units.span(lane, quick).carryAfter;
            ASSERT_EQ(bits(units.toCarry(quick)), bits(plain))
                << shortLength << ", " << longLength << " at pulse " << i;
        }
    }
}

TEST(CarryUnits, TakesOnlyWhatItCanHoldExactly) {
    // Lengths below 1 or from 2^50 take the plain arithmetic.
    for (const auto& [shortLength, longLength] :
         std::vector<std::pair<double, double>>{{0.5, 1.0},
                                                {1.0, std::nextafter(1.0, 0.0)},
                                                {-7.35, -14.7},
                                                {1'125'899'906'842'624.0, 2.0},
                                                {1.5, 1'000.0},  // 2^0 and 2^9: too far apart
                                                {2.0, std::numeric_limits<double>::infinity()},
                                                {std::numeric_limits<double>::quiet_NaN(), 2.0}})
        EXPECT_FALSE(CarryUnits(shortLength, longLength).usable())
            << shortLength << ", " << longLength;

    // At 2000 baud the unit is 2^-50: carries finer than that, negative zero and anything outside
    // 0 to below 1 are not whole numbers of it.
    const PulseLengths lengths = pulseLengths("2000");
    const CarryUnits units(lengths.SamplesPerShortPulse, lengths.SamplesPerLongPulse);
    std::uint64_t held = 0;
    EXPECT_TRUE(units.toUnits(0.0, held));
    EXPECT_EQ(held, 0u);
    EXPECT_TRUE(units.toUnits(std::ldexp(3.0, -50), held));
    EXPECT_EQ(held, 3u);
    for (const double carry : {-0.0, std::ldexp(1.0, -51), 1e-300, 1.0, -0.25, 2.5,
                               std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(units.toUnits(carry, held)) << carry;
}

// The phases of a pulse with `carry` but the one at `loose`, and its sample count.
struct Tail {
    double count;
    std::vector<std::uint32_t> phases;
    friend bool operator==(const Tail&, const Tail&) = default;
};

Tail tailOf(double length, double carry, std::size_t loose) {
    Tail tail{pulseSpan(length, carry).count, {}};
    float phases[PulseRuns::kMaxSamples];
    const auto count = static_cast<std::size_t>(tail.count);
    pulsePhases(length, carry, count, phases);
    for (std::size_t k = 0; k < count; ++k) {
        if (k != loose)
            tail.phases.push_back(std::bit_cast<std::uint32_t>(phases[k]));
    }
    return tail;
}

// Feeds a PulseRuns the pulses of a run as the writer would: find, and learn on a miss.
struct Fed {
    std::size_t found = 0;
    std::size_t made = 0;
};

TEST(PulseRuns, EveryRunHoldsThePhasesOfEveryCarryItIsFoundFor) {
    for (const char* baud : {"2000", "1200", "1500", "2400"}) {
        SCOPED_TRACE(baud);
        const PulseLengths lengths = pulseLengths(baud);
        const double length[] = {lengths.SamplesPerShortPulse, lengths.SamplesPerLongPulse};
        PulseRuns runs(length[0], length[1]);
        std::mt19937 random(99u);
        double carry = 0;
        Fed fed;
        for (int i = 0; i < 100'000 && runs.enabled(); ++i) {
            const int lane = i < 20'000 ? 0 : static_cast<int>(random() & 1);
            const auto count = static_cast<std::size_t>(pulseSpan(length[lane], carry).count);
            PulseRuns::Run* run = runs.find(lane, carry);
            if (run) {
                ++fed.found;
                const Tail expected = tailOf(length[lane], carry, run->loose);
                ASSERT_EQ(run->count, count) << "pulse " << i;
                ASSERT_LE(run->lowest, carry);
                ASSERT_GE(run->highest, carry);
                Tail held{static_cast<double>(run->count), {}};
                for (std::size_t k = 0; k < run->count; ++k) {
                    if (k != run->loose)
                        held.phases.push_back(std::bit_cast<std::uint32_t>(run->phases[k]));
                }
                ASSERT_TRUE(held == expected) << "pulse " << i << ", carry " << carry;
            } else {
                float phases[PulseRuns::kMaxSamples];
                pulsePhases(length[lane], carry, count, phases);
                if (runs.learn(lane, carry, count, phases))
                    ++fed.made;
            }
            carry = pulseSpan(length[lane], carry).carryAfter;
        }
        EXPECT_TRUE(runs.enabled());
        EXPECT_GT(fed.found, 90'000u);  // the carries settle into a few runs at these rates
        EXPECT_GT(fed.made, 0u);
    }
}

TEST(PulseRuns, ARunCoversExactlyTheCarriesThatGiveItsPhases) {
    // Two sightings of the phases of a carry of 0.35 at 2000 baud make a run; its bounds are the
    // last carries with those phases, so the carries next to them outside have other phases.
    const double length = pulseLengths("2000").SamplesPerShortPulse;
    PulseRuns runs(length, 2 * length);
    float phases[PulseRuns::kMaxSamples];
    const double first = 0.35;
    const double second = std::nextafter(0.35, 1.0);
    const auto count = static_cast<std::size_t>(pulseSpan(length, first).count);
    ASSERT_TRUE(tailOf(length, first, 0) == tailOf(length, second, 0));
    ASSERT_EQ(runs.find(0, first), nullptr);
    pulsePhases(length, first, count, phases);
    EXPECT_EQ(runs.learn(0, first, count, phases), nullptr);
    ASSERT_EQ(runs.find(0, second), nullptr);
    pulsePhases(length, second, count, phases);
    const PulseRuns::Run* run = runs.learn(0, second, count, phases);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->loose, 0u);  // a carry below 0.5: the first instant is the nearest
    const Tail tail = tailOf(length, first, 0);
    EXPECT_LT(run->lowest, first);
    EXPECT_GT(run->highest, second);
    EXPECT_TRUE(tailOf(length, run->lowest, 0) == tail);
    EXPECT_TRUE(tailOf(length, run->highest, 0) == tail);
    EXPECT_FALSE(tailOf(length, std::nextafter(run->lowest, 0.0), 0) == tail);
    EXPECT_FALSE(tailOf(length, std::nextafter(run->highest, 1.0), 0) == tail);
    // Found from then on anywhere inside, and not outside.
    EXPECT_EQ(runs.find(0, run->lowest), run);
    EXPECT_EQ(runs.find(0, (run->lowest + run->highest) / 2), run);
    EXPECT_EQ(runs.find(0, std::nextafter(run->highest, 1.0)), nullptr);
    EXPECT_EQ(runs.find(1, first), nullptr);  // the other length has runs of its own

    // The carries that give the loose phase as well, as whole numbers of units: an interval
    // around the carry that filled the run in, within the run's, and the carries just outside it
    // have another loose phase or another tail.
    // At 2000 baud the unit is 2^-50.
    const double onGrid = std::ldexp(std::round(std::ldexp(first, 50)), -50);
    PulseRuns::Run& filled = *runs.find(0, onGrid);
    pulsePhases(length, onGrid, count, phases);
    filled.phases[0] = phases[0];
    const CarryUnits units(length, 2 * length);
    const double step = 1.0 / length;
    const UnitRange same = sameCarries(filled, units, step, onGrid);
    const auto looseOf = [&](std::uint64_t whole) {
        const double c = units.toCarry(whole);
        return std::bit_cast<std::uint32_t>(static_cast<float>((0.0 - c) * step));
    };
    const auto inRun = [&](std::uint64_t whole) {
        const double c = units.toCarry(whole);
        return c >= filled.lowest && c <= filled.highest;
    };
    const std::uint32_t loose = std::bit_cast<std::uint32_t>(phases[0]);
    std::uint64_t at = 0;
    ASSERT_TRUE(units.toUnits(onGrid, at));
    ASSERT_LE(same.low, at);
    ASSERT_GE(same.high, at);
    EXPECT_LT(same.low, same.high);  // a loose phase is shared by many carries
    for (const std::uint64_t whole : {same.low, same.high, (same.low + same.high) / 2}) {
        EXPECT_TRUE(inRun(whole));
        EXPECT_EQ(looseOf(whole), loose);
    }
    for (const std::uint64_t whole : {same.low - 1, same.high + 1})
        EXPECT_TRUE(!inRun(whole) || looseOf(whole) != loose);
    // A carry that does not give the held phases, or is no whole number of units, gives none.
    const UnitRange outside = sameCarries(filled, units, step, 0.9);
    EXPECT_GT(outside.low, outside.high);
    const UnitRange finer = sameCarries(filled, units, step, std::nextafter(onGrid, 1.0));
    EXPECT_GT(finer.low, finer.high);
}

TEST(PulseRuns, StandsDownWhenCarriesNeverSettle) {
    // Carries scattered at random bring a pulse's later phases back hardly ever: the runs stop
    // being consulted within the first two windows of pulses.
    const double length = pulseLengths("2000").SamplesPerShortPulse;
    PulseRuns runs(length, 2 * length);
    std::mt19937_64 random(5u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int pulses = 0;
    for (; pulses < 10'000 && runs.enabled(); ++pulses) {
        const double carry = unit(random);
        const auto count = static_cast<std::size_t>(pulseSpan(length, carry).count);
        if (!runs.find(0, carry)) {
            float phases[PulseRuns::kMaxSamples];
            pulsePhases(length, carry, count, phases);
            runs.learn(0, carry, count, phases);
        }
    }
    EXPECT_FALSE(runs.enabled());
    EXPECT_LE(pulses, 2'048);
}

}  // namespace
}  // namespace tonemak
