#include "signal/pulse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "signal/pulse_step.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using Samples = std::vector<std::uint8_t>;

constexpr double kShortAt2000 = 22'050.0 * (1.0 / (2000.0 * 1.5));  // 7.35

// Pulses laid by a PulseWriter into memory, cut into one sample list per pulse.
struct PulseRun {
    MemorySink sink;
    PositionedWriter out{sink};
    PulseWriter pulses;
    std::vector<Samples> perPulse;
    std::vector<double> carries;

    PulseRun(double shortLength, const WaveValues& wave)
        : pulses(out, shortLength, 2.0 * shortLength) {
        pulses.setWave(wave);
    }

    void lay(bool isLong) {
        const std::int32_t before = pulses.samplePosition();
        isLong ? pulses.LongPulse() : pulses.ShortPulse();
        out.flush();
        const auto& bytes = sink.bytes();
        perPulse.emplace_back(bytes.begin() + before, bytes.begin() + pulses.samplePosition());
        carries.push_back(pulses.pulseCarry());
    }
};

Samples squarePulse(int low, int high, int lowAfter) {
    Samples s(static_cast<std::size_t>(low), 0);
    s.insert(s.end(), static_cast<std::size_t>(high), 255);
    s.insert(s.end(), static_cast<std::size_t>(lowAfter), 0);
    return s;
}

TEST(PulseRoutine, FirstFourPulsesAtTheInitialSettings) {
    const bool kinds[] = {false, false, false, true};
    const double carries[] = {0.35, 0.7, 0.05, 0.75};
    const struct {
        const char* name;
        WaveShape shape;
        std::vector<Samples> samples;
    } rows[] = {
        {"Sin",
         WaveShape::Sin,
         {{128, 225, 255, 198, 93, 12, 11},
          {90, 195, 254, 226, 131, 33, 1},
          {56, 160, 243, 246, 169, 63, 2, 28},
          {125, 179, 223, 250, 255, 238, 200, 150, 96, 47, 13, 0, 10, 41}}},
        {"Square",
         WaveShape::Square,
         {squarePulse(1, 3, 3), squarePulse(1, 4, 2), squarePulse(1, 4, 3), squarePulse(1, 7, 6)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PulseRun run(kShortAt2000, {row.shape, 100, 100});
        for (bool isLong : kinds) run.lay(isLong);
        ASSERT_EQ(run.perPulse.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(run.perPulse[i], row.samples[i]) << "pulse " << i;
            EXPECT_NEAR(run.carries[i], carries[i], 1e-9) << "pulse " << i;
        }
        EXPECT_EQ(run.pulses.samplePosition(), 7 + 7 + 8 + 14);
    }
}

TEST(PulseRoutine, ClipsToTheByteRange) {
    // At 300 percent W runs from about -253 to 508; the bytes stop at 0 and 255.
    PulseRun run(kShortAt2000, {WaveShape::Sin, 300, 100});
    for (bool isLong : {false, false, true}) run.lay(isLong);
    EXPECT_EQ(run.perPulse[0], (Samples{128, 255, 255, 255, 23, 0, 0}));
    EXPECT_EQ(run.perPulse[1], (Samples{15, 255, 255, 255, 137, 0, 0}));
    EXPECT_EQ(run.perPulse[2],
              (Samples{15, 177, 255, 255, 255, 255, 255, 255, 137, 0, 0, 0, 0, 0, 0}));
}

TEST(PulseRoutine, WholeLengthPulsesStartAtPhaseZero) {
    const struct {
        const char* name;
        WaveShape shape;
        std::uint8_t first;
    } rows[] = {{"Sin", WaveShape::Sin, 128}, {"Square", WaveShape::Square, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PulseRun run(7.0, {row.shape, 100, 100});
        for (bool isLong : {false, true, false, true}) run.lay(isLong);
        const std::size_t sizes[] = {7, 14, 7, 14};
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(run.perPulse[i].size(), sizes[i]);
            EXPECT_EQ(run.perPulse[i][0], row.first);
            EXPECT_EQ(run.carries[i], 0.0);
        }
    }
}

TEST(PulseRoutine, NonPositiveLengthWritesNothingButMovesTheCarry) {
    PulseRun run(22'050.0 * (1.0 / (-2000.0 * 1.5)), {});
    run.lay(false);
    EXPECT_TRUE(run.perPulse[0].empty());
    EXPECT_EQ(run.pulses.samplePosition(), 0);
    EXPECT_NEAR(run.pulses.pulseCarry(), 0.65, 1e-9);  // -7.35 - floor(-7.35)
    run.lay(true);
    EXPECT_TRUE(run.perPulse[1].empty());
    EXPECT_NEAR(run.pulses.pulseCarry(), 0.95, 1e-9);  // 0.65 - 14.7 + 15
    EXPECT_TRUE(run.sink.bytes().empty());
}

TEST(PulseRoutine, PlainBytesLeaveTheCarryAlone) {
    PulseRun run(kShortAt2000, {});
    run.lay(false);
    for (int i = 0; i < 5; ++i) run.pulses.putNext(128);
    EXPECT_EQ(run.pulses.samplePosition(), 12);
    EXPECT_NEAR(run.pulses.pulseCarry(), 0.35, 1e-9);
    // The next short pulse continues as if the bytes had not been there.
    run.lay(false);
    EXPECT_EQ(run.perPulse[1], (Samples{90, 195, 254, 226, 131, 33, 1}));
}

TEST(PulseRoutine, SettingsApplyToTheFollowingPulses) {
    PulseRun run(kShortAt2000, {WaveShape::Square, 100, 100});
    run.lay(false);
    run.pulses.setWave({WaveShape::Square, 50, 100});
    run.lay(false);
    EXPECT_EQ(run.perPulse[0], squarePulse(1, 3, 3));
    EXPECT_EQ(run.perPulse[1], (Samples{64, 192, 192, 192, 192, 64, 64}));
}

TEST(PulseRoutine, AFailedReadingFailsOnlyASampleThatNeedsW) {
    PulseRun run(kShortAt2000, {});
    run.pulses.setWaveFailure(std::make_exception_ptr(Error(ErrorCode::Overflow, "test")));
    run.pulses.putNext(128);  // no W needed
    EXPECT_TONEMAK_ERROR(run.pulses.ShortPulse(), 6, "Overflow (test)");
    run.pulses.setWave({});
    run.pulses.ShortPulse();  // a good reading clears it
}

TEST(PulseRoutine, FailedReadingDoesNotStopEmptyPulses) {
    PulseRun run(-7.35, {});
    run.pulses.setWaveFailure(std::make_exception_ptr(Error(ErrorCode::Overflow)));
    run.pulses.ShortPulse();
    run.pulses.LongPulse();
    EXPECT_EQ(run.pulses.samplePosition(), 0);
}

TEST(PulseSpan, FloorAndCarry) {
    const struct {
        double length, carry, count, carryAfter;
    } rows[] = {
        {7.35, 0, 7, 0.35}, {7.35, 0.7, 8, 0.05}, {14.7, 0.05, 14, 0.75},
        {7, 0, 7, 0},       {0.5, 0.25, 0, 0.75}, {-7.35, 0, -8, 0.65},
    };
    for (const auto& row : rows) {
        const PulseSpan span = pulseSpan(row.length, row.carry);
        EXPECT_EQ(span.count, row.count) << row.length << " + " << row.carry;
        EXPECT_NEAR(span.carryAfter, row.carryAfter, 1e-9) << row.length << " + " << row.carry;
    }
}

struct WCase {
    const char* name;
    WaveShape shape;
    double volume;
    double cutLevel;
    float phase;
    std::int32_t value;
};

TEST(W, Values) {
    const WCase rows[] = {
        {"sin start", WaveShape::Sin, 100, 100, 0.0f, 128},
        {"sin peak", WaveShape::Sin, 100, 100, 0.25f, 256},
        {"sin trough", WaveShape::Sin, 100, 100, 0.75f, 0},
        {"sin end falls short of a period", WaveShape::Sin, 100, 100, 1.0f, 128},
        {"volume 0 sin", WaveShape::Sin, 0, 100, 0.25f, 128},
        {"volume 0 square", WaveShape::Square, 0, 100, 0.75f, 128},
        {"cut 0 sin", WaveShape::Sin, 100, 0, 0.25f, 128},
        {"cut 0 square", WaveShape::Square, 300, 0, 0.75f, 128},
        {"cut -50 sin high", WaveShape::Sin, 100, -50, 0.25f, 192},
        {"cut -50 sin low", WaveShape::Sin, 100, -50, 0.75f, 192},
        {"cut -50 square low", WaveShape::Square, 100, -50, 0.75f, 192},
        {"cut -50 square high", WaveShape::Square, 100, -50, 0.25f, 192},
        {"cut -50 rectangle", WaveShape::Rectangle, 100, -50, 0.25f, 192},
        {"square first half", WaveShape::Square, 100, 100, 0.25f, 256},
        {"square second half", WaveShape::Square, 100, 100, 0.75f, 0},
        {"square at 0 is low", WaveShape::Square, 100, 100, 0.0f, 0},
        {"square at 0.5 is high", WaveShape::Square, 100, 100, 0.5f, 256},
        {"square at 1 is low", WaveShape::Square, 100, 100, 1.0f, 0},
        {"square at -0.5 is low", WaveShape::Square, 100, 100, -0.5f, 0},
        {"square just below 0 is low", WaveShape::Square, 100, 100, -0.01f, 0},
        {"square at 1.25 is high", WaveShape::Square, 100, 100, 1.25f, 256},
        {"square at 1.5 is high", WaveShape::Square, 100, 100, 1.5f, 256},
        {"square below -0.5", WaveShape::Square, 300, 100, -0.6f, 128},
        {"square above 1.5", WaveShape::Square, 300, 50, 1.6f, 128},
        {"square far out", WaveShape::Square, 100, 0, 2.0f, 128},
        {"volume 300 sin peak", WaveShape::Sin, 300, 100, 0.25f, 512},
        {"volume 300 sin trough", WaveShape::Sin, 300, 100, 0.75f, -256},
        {"volume 300 square", WaveShape::Square, 300, 100, 0.25f, 512},
        {"cut 50 sin high", WaveShape::Sin, 100, 50, 0.25f, 192},
        {"cut 50 sin low", WaveShape::Sin, 100, 50, 0.75f, 64},
        {"cut 50 sin below the flat", WaveShape::Sin, 100, 50, 0.05f, 168},
        {"rectangle", WaveShape::Rectangle, 300, 100, 0.25f, 128},
        {"volume 50 square", WaveShape::Square, 50, 100, 0.25f, 192},
        {"negative volume", WaveShape::Square, -100, 100, 0.25f, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(W(row.phase, {row.shape, row.volume, row.cutLevel}), row.value) << row.name;
    }
}

TEST(W, CutLevelFlattensTheSineAtPlusAndMinusC) {
    // Every phase of a pulse at cut 50: never beyond 64..192, and both flats reached.
    int highs = 0, lows = 0;
    for (int i = -50; i <= 110; ++i) {
        const std::int32_t s = W(static_cast<float>(i) / 100.0f, {WaveShape::Sin, 100, 50});
        EXPECT_GE(s, 64);
        EXPECT_LE(s, 192);
        highs += s == 192;
        lows += s == 64;
    }
    EXPECT_GT(highs, 10);
    EXPECT_GT(lows, 10);
}

TEST(W, OverflowsOnlyForEnormousSettings) {
    const WCase rows[] = {
        {"result beyond 32 bits", WaveShape::Square, 1e10, 100, 0.25f, 0},
        {"volume beyond single", WaveShape::Square, 1e300, 100, 0.25f, 0},
        {"cut beyond single", WaveShape::Sin, 100, 1e300, 0.25f, 0},
        {"negative cut beyond single", WaveShape::Sin, 100, -1e300, 0.25f, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TONEMAK_ERROR(W(row.phase, {row.shape, row.volume, row.cutLevel}), 6, "Overflow");
    }
}

TEST(WaveValues, ReadsTheTextsByNumericValue) {
    EXPECT_EQ(waveValues({WaveShape::Square, " 1 00", "50%"}),
              (WaveValues{WaveShape::Square, 100, 50}));
    EXPECT_EQ(waveValues({WaveShape::Sin, "", "abc"}), (WaveValues{WaveShape::Sin, 0, 0}));
    EXPECT_EQ(waveValues({}), (WaveValues{WaveShape::Sin, 100, 100}));
    EXPECT_TONEMAK_ERROR(waveValues({WaveShape::Sin, "1e400", "100"}), 6, "Overflow");
}

}  // namespace
}  // namespace tonemak
