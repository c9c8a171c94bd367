// The cached evaluation of W against the plain one: every byte the same, every failure at the
// same sample.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/numeric.h"
#include "signal/carry_units.h"
#include "signal/pulse.h"
#include "signal/pulse_runs.h"
#include "signal/pulse_step.h"
#include "signal/tape_signal_writer.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using Samples = std::vector<std::uint8_t>;

// Changes the settings at given processEvents() calls (counted from 1), as the window's panel
// would while a write runs; the ten section messages come first, then one call per body byte.
// One figure the writer reported, and the status text it stood beside.
struct Progress {
    std::size_t status;
    std::int64_t done;
    std::int64_t total;
};

class ScriptedHost : public SignalHost {
  public:
    ScriptedHost(WaveParameters start, std::map<int, WaveParameters> changes)
        : parameters_(std::move(start)), changes_(std::move(changes)) {}

    void showStatus(const std::string& text) override { statuses.push_back(text); }
    void showProgress(const std::string& text, std::int64_t done, std::int64_t total) override {
        statuses.push_back(text);
        progress.push_back({statuses.size() - 1, done, total});
    }
    void processEvents() override {
        const auto change = changes_.find(++events_);
        if (change != changes_.end())
            parameters_ = change->second;
    }
    const WaveParameters& waveParameters() override { return parameters_; }

    std::vector<std::string> statuses;
    std::vector<Progress> progress;

  private:
    WaveParameters parameters_;
    std::map<int, WaveParameters> changes_;
    int events_ = 0;
};

Samples bodyBytes(std::size_t length) {
    std::mt19937 random(12'345u);
    Samples body(length);
    for (std::uint8_t& byte : body) byte = static_cast<std::uint8_t>(random() >> 24);
    return body;
}

TapeState withBody(const Samples& body) {
    TapeState state;
    HED_SET({"01", "BENCH", hexFixed(static_cast<std::int64_t>(body.size()), 4), "1200", "1200"},
            state.image);
    for (std::size_t i = 0; i < body.size(); ++i)
        state.image.set(128 + static_cast<std::int64_t>(i), body[i]);
    state.ImageLength = 128 + static_cast<std::int32_t>(body.size());
    return state;
}

// What a run leaves in its sink, and the error it stopped with (0 for none).
struct Outcome {
    Samples bytes;
    int error = 0;
    std::string what;
    std::vector<std::string> statuses;
    std::vector<Progress> progress;
};

Outcome run(const TapeState& state, const std::string& baud, const WaveParameters& start,
            const std::map<int, WaveParameters>& changes, WEvaluation evaluation) {
    ScriptedHost host(start, changes);
    WavHeaderTemplate headerTemplate;
    MemorySink sink;
    Outcome outcome;
    try {
        writeTapeSignal(state, pulseLengths(baud), headerTemplate, host, sink, evaluation);
    } catch (const Error& e) {
        outcome.error = e.number();
        outcome.what = e.what();
    }
    outcome.bytes = sink.bytes();
    outcome.statuses = host.statuses;
    outcome.progress = host.progress;
    return outcome;
}

WaveParameters wave(WaveShape shape, const char* volume, const char* cutLevel) {
    return {shape, volume, cutLevel};
}

constexpr WaveShape kSin = WaveShape::Sin;
constexpr WaveShape kSquare = WaveShape::Square;
constexpr WaveShape kRectangle = WaveShape::Rectangle;

struct Row {
    const char* name;
    std::string baud;
    WaveParameters start;
    std::map<int, WaveParameters> changes;
};

// Event 11 comes before the first body byte; a body of 300 bytes ends at event 310.
const Row kRows[] = {
    {"Sin 2000", "2000", wave(kSin, "100", "100"), {}},
    {"Square 2000", "2000", wave(kSquare, "100", "100"), {}},
    {"Sin 1200", "1200", wave(kSin, "100", "100"), {}},
    {"Square 1200", "1200", wave(kSquare, "100", "100"), {}},
    {"Rectangle 2000", "2000", wave(kRectangle, "100", "100"), {}},
    {"Sin 1500, phases that rarely repeat", "1500", wave(kSin, "100", "100"), {}},
    {"Sin 2100, whole-sample pulses", "2100", wave(kSin, "100", "100"), {}},
    {"Sin at a high-compress rate", "1633.33333333333", wave(kSin, "100", "100"), {}},
    {"Square 300, long pulses", "300", wave(kSquare, "100", "100"), {}},
    {"Sin 5000, short pulses", "5000", wave(kSin, "100", "100"), {}},
    {"Sin 1800, carries that settle slowly", "1800", wave(kSin, "100", "100"), {}},
    {"Square 2400, four carries", "2400", wave(kSquare, "100", "100"), {}},
    {"Sin 150, pulses too long to copy whole", "150", wave(kSin, "100", "100"), {}},
    {"negative rate, no pulse samples", "-2000", wave(kSin, "100", "100"), {}},
    {"volume 300, clipped", "2000", wave(kSin, "300", "100"), {}},
    {"volume 0", "2000", wave(kSin, "0", "100"), {}},
    {"volume 33.3", "2000", wave(kSin, "33.3", "100"), {}},
    {"negative volume", "2000", wave(kSquare, "-80", "100"), {}},
    {"cut 50", "2000", wave(kSin, "100", "50"), {}},
    {"cut 0", "2000", wave(kSquare, "100", "0"), {}},
    {"cut -50", "2000", wave(kSin, "100", "-50"), {}},
    {"cut 150, volume 250", "1200", wave(kSin, "250", "150"), {}},
    {"shape changed at the second start run",
     "2000",
     wave(kSin, "100", "100"),
     {{6, wave(kSquare, "100", "100")}}},
    {"volume changed in the body and back",
     "2000",
     wave(kSin, "100", "100"),
     {{20, wave(kSin, "50", "100")}, {21, wave(kSin, "100", "100")}}},
    {"every setting changed in turn, then back",
     "1200",
     wave(kSin, "100", "100"),
     {{12, wave(kSquare, "100", "100")},
      {40, wave(kSquare, "75", "100")},
      {41, wave(kSquare, "75", "40")},
      {90, wave(kSin, "75", "40")},
      {150, wave(kSin, "100", "100")},
      {151, wave(kSquare, "100", "100")},
      {152, wave(kSin, "100", "100")}}},
    {"the same values in other words",
     "2000",
     wave(kSin, "100", "100"),
     {{30, wave(kSin, "100.0", "1e2")}, {60, wave(kSin, " 100", "&h64")}}},
    {"a volume changed at every byte", "2000", wave(kSin, "100", "100"), {}},
    {"zero of the other sign", "2000", wave(kSin, "0", "100"), {{50, wave(kSin, "-0", "100")}}},
    {"a bad text that is mended before any pulse",
     "2000",
     wave(kSin, "100", "100"),
     {{5, wave(kSin, "1e400", "100")}, {6, wave(kSin, "100", "100")}}},
    {"changes in the header's start run",
     "2000",
     wave(kSin, "100", "100"),
     {{3, wave(kSin, "90", "100")}, {4, wave(kSin, "100", "90")}}},
};

TEST(WCache, WritesWhatThePlainPathWrites) {
    const TapeState state = withBody(bodyBytes(300));
    for (const Row& source : kRows) {
        SCOPED_TRACE(source.name);
        Row row = source;
        if (std::string(row.name) == "a volume changed at every byte") {
            for (int event = 11; event <= 310; ++event)
                row.changes[event] = wave(kSin, event % 2 == 0 ? "100" : "99", "100");
        }
        const Outcome plain =
            run(state, row.baud, row.start, row.changes, WEvaluation::EverySample);
        const Outcome cached = run(state, row.baud, row.start, row.changes, WEvaluation::Cached);
        ASSERT_EQ(plain.error, 0) << plain.what;
        EXPECT_EQ(cached.error, 0) << cached.what;
        EXPECT_EQ(cached.bytes.size(), plain.bytes.size());
        EXPECT_TRUE(cached.bytes == plain.bytes);
        EXPECT_EQ(cached.statuses, plain.statuses);
    }
}

TEST(WCache, TheLargestImageAsThePlainPathWritesIt) {
    const TapeState state = withBody(bodyBytes(static_cast<std::size_t>(TapeImage::kMaxBody)));
    for (const char* baud : {"2000", "1200"}) {
        SCOPED_TRACE(baud);
        const WaveParameters sin = wave(kSin, "100", "100");
        const std::map<int, WaveParameters> changes = {{30'000, wave(kSquare, "100", "100")},
                                                       {50'000, wave(kSin, "60", "80")}};
        const Outcome plain = run(state, baud, sin, changes, WEvaluation::EverySample);
        const Outcome cached = run(state, baud, sin, changes, WEvaluation::Cached);
        ASSERT_EQ(plain.error, 0) << plain.what;
        EXPECT_EQ(cached.error, 0) << cached.what;
        EXPECT_TRUE(cached.bytes == plain.bytes);
    }
}

TEST(WCache, BlocksAndTheirCopiesAsThePlainPathWritesThem) {
    const TapeState state = withBody(bodyBytes(300));
    SignalOptions options;
    options.copies = true;
    for (const char* baud : {"2000", "1200", "1633.33333333333"}) {
        SCOPED_TRACE(baud);
        const auto write = [&](WEvaluation evaluation) {
            ScriptedHost host(wave(kSin, "100", "100"), {});
            WavHeaderTemplate headerTemplate;
            MemorySink sink;
            writeTapeSignal(state, pulseLengths(baud), headerTemplate, host, sink, options,
                            evaluation);
            return sink.bytes();
        };
        const Samples cached = write(WEvaluation::Cached);
        EXPECT_EQ(static_cast<std::int64_t>(cached.size()),
                  signalLength(state, pulseLengths(baud), options));
        EXPECT_TRUE(cached == write(WEvaluation::EverySample));
    }
}

// Each row fails; the cached path must fail with the same error, having written the same
// bytes, so at the same sample.
struct FailureRow {
    const char* name;
    WaveParameters start;
    std::map<int, WaveParameters> changes;
    int error;
    std::size_t bytesWritten;  // 0: only compared with the plain path
};

const FailureRow kFailures[] = {
    // Every first sample of a pulse at 2000 baud has phase 0 or a little below: W(0) is 128 at
    // any volume, so the first sample is still written.
    {"W overflows from the start", wave(kSin, "1e10", "100"), {}, 6, 44 + 22'050 + 1},
    {"unreadable volume from the start", wave(kSin, "1e400", "100"), {}, 6, 44 + 22'050},
    {"W overflows once the body has begun",
     wave(kSin, "100", "100"),
     {{40, wave(kSin, "1e12", "100")}},
     6,
     0},
    {"a large negative cut level",
     wave(kSquare, "100", "100"),
     {{25, wave(kSquare, "100", "-1e300")}},
     6,
     0},
    {"a text that stops reading as a number",
     wave(kSin, "100", "100"),
     {{100, wave(kSin, "100", "1e999")}},
     6,
     0},
    {"an overflow after a change and its undoing",
     wave(kSin, "100", "100"),
     {{20, wave(kSin, "50", "100")},
      {21, wave(kSin, "100", "100")},
      {22, wave(kSin, "1e11", "100")}},
     6,
     0},
};

TEST(WCache, FailsWhereThePlainPathFails) {
    const TapeState state = withBody(bodyBytes(300));
    for (const FailureRow& row : kFailures) {
        SCOPED_TRACE(row.name);
        const Outcome plain = run(state, "2000", row.start, row.changes, WEvaluation::EverySample);
        const Outcome cached = run(state, "2000", row.start, row.changes, WEvaluation::Cached);
        EXPECT_EQ(plain.error, row.error) << plain.what;
        EXPECT_EQ(cached.error, row.error) << cached.what;
        EXPECT_EQ(cached.what, plain.what);
        EXPECT_EQ(cached.bytes.size(), plain.bytes.size());
        EXPECT_TRUE(cached.bytes == plain.bytes);
        if (row.bytesWritten != 0) {
            EXPECT_EQ(cached.bytes.size(), row.bytesWritten);
        }
    }
}

TEST(WCache, ProgressMessagesAsFormattedOneByOne) {
    // Lengths whose percentages fall on rounding ties (1 / 2000 steps of 0.05 %) and lengths
    // whose texts change at almost every byte or only now and then.
    for (const std::size_t bodyLength : {1u, 2u, 3u, 1'024u, 1'873u, 10'000u, 64'437u}) {
        SCOPED_TRACE(bodyLength);
        const TapeState state = withBody(Samples(bodyLength, 0x00));
        const Outcome outcome = run(state, "-1", wave(kSin, "100", "100"), {}, WEvaluation::Cached);
        ASSERT_EQ(outcome.error, 0) << outcome.what;
        std::vector<std::string> expected;
        const auto last = static_cast<double>(state.ImageLength - 1);
        for (std::int64_t i = 128; i < state.ImageLength; ++i) {
            expected.push_back("Data body preparation = " +
                               formatFixed(static_cast<double>(i) / last * 100.0, 1) + "%");
        }
        const std::vector<std::string> shown(outcome.statuses.begin() + 7,
                                             outcome.statuses.end() - 3);
        EXPECT_TRUE(shown == expected);

        // Each message comes with its figure in tenths of a percent, which gives the same
        // number as reading the text would.
        ASSERT_EQ(outcome.progress.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const Progress& p = outcome.progress[k];
            ASSERT_EQ(p.status, 7 + k);
            ASSERT_EQ(p.total, 1'000);
            const std::string figure = expected[k].substr(24, expected[k].size() - 25);
            ASSERT_EQ(formatFixed(static_cast<double>(p.done) / 10.0, 1), figure) << k;
            ASSERT_EQ(100.0 * static_cast<double>(p.done) / static_cast<double>(p.total),
                      std::atof(figure.c_str()))
                << k;
        }
    }
}

TEST(WCache, ProgressOnARoundingTie) {
    // 129 / 2000 is 6.45 %: formatFixed rounds on 15 digits and shows 6.5 %, as the byte
    // before (6.4 %) and after (6.5 %) show theirs.
    const TapeState state = withBody(Samples(1'873, 0x00));  // ImageLength - 1 = 2000
    const Outcome outcome = run(state, "-1", wave(kSin, "100", "100"), {}, WEvaluation::Cached);
    ASSERT_GE(outcome.statuses.size(), 10u);
    EXPECT_EQ(outcome.statuses[7], "Data body preparation = 6.4%");
    EXPECT_EQ(outcome.statuses[8], "Data body preparation = 6.5%");
    EXPECT_EQ(outcome.statuses[9], "Data body preparation = 6.5%");
    ASSERT_GE(outcome.progress.size(), 3u);
    EXPECT_EQ(outcome.progress[0].done, 64);
    EXPECT_EQ(outcome.progress[1].done, 65);
    EXPECT_EQ(outcome.progress[2].done, 65);
}

// --- the table itself ------------------------------------------------------------------------

TEST(SampleCache, HoldsWhatWasStoredUntilForgotten) {
    SampleCache cache;
    std::uint8_t sample = 0;
    EXPECT_FALSE(cache.find(0.25f, sample));
    cache.store(0.25f, 200);
    ASSERT_TRUE(cache.find(0.25f, sample));
    EXPECT_EQ(sample, 200);
    cache.store(0.25f, 7);
    ASSERT_TRUE(cache.find(0.25f, sample));
    EXPECT_EQ(sample, 7);
    cache.forget();
    EXPECT_FALSE(cache.find(0.25f, sample));
}

TEST(SampleCache, ADifferentPhaseInTheSameSlotIsNoHit) {
    SampleCache cache;
    const float held = 0.5f;
    cache.store(held, 99);
    // Walk the floats after 0.5 until one takes held's slot: until then held stays, none of
    // them is found before it is stored, and afterwards only the newcomer is found.
    float other = held;
    bool evicted = false;
    std::uint8_t sample = 0;
    for (int step = 0; step < 1'000'000 && !evicted; ++step) {
        other = std::nextafter(other, 2.0f);
        ASSERT_FALSE(cache.find(other, sample)) << other;
        cache.store(other, 1);
        evicted = !cache.find(held, sample);
        if (!evicted) {
            ASSERT_EQ(sample, 99);
        }
    }
    ASSERT_TRUE(evicted);
    ASSERT_TRUE(cache.find(other, sample));
    EXPECT_EQ(sample, 1);
}

TEST(SampleCache, ZerosOfBothSignsAreTwoPhases) {
    SampleCache cache;
    std::uint8_t sample = 0;
    cache.store(0.0f, 10);
    EXPECT_FALSE(cache.find(-0.0f, sample));
}

TEST(SampleCache, ForgettingSurvivesTheGenerationWrappingRound) {
    SampleCache cache;
    cache.store(0.125f, 42);
    // 2^24 - 1 forgets bring the 24-bit generation round to where 0.125 was stored.
    for (std::uint32_t i = 0; i < (std::uint32_t{1} << 24) - 1; ++i) cache.forget();
    std::uint8_t sample = 0;
    EXPECT_FALSE(cache.find(0.125f, sample));
    cache.store(0.125f, 43);
    ASSERT_TRUE(cache.find(0.125f, sample));
    EXPECT_EQ(sample, 43);
}

}  // namespace
}  // namespace tonemak
