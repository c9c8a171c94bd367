#include "signal/tape_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"
#include "common/numeric.h"
#include "signal/tape_format.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {
namespace {

using Samples = std::vector<std::uint8_t>;

TapeState withBody(const Samples& body) {
    TapeState state;
    HED_SET({"01", "PLAN", hexFixed(static_cast<std::int64_t>(body.size()), 4), "1200", "1200"},
            state.image);
    for (std::size_t i = 0; i < body.size(); ++i)
        state.image.set(128 + static_cast<std::int64_t>(i), body[i]);
    state.ImageLength = 128 + static_cast<std::int32_t>(body.size());
    return state;
}

// The figures below are this test's own, not read from tape_format.h: a table checked against
// itself would pass with any mistake in it.

// A section as the tests spell it: its status, its kind and its one figure (samples, pulses
// or bytes sent).
struct SectionRow {
    std::string status;
    char kind;  // 'S'ilence, 'P'ulse runs, 'B'lock, 'E'ncoded
    std::int64_t figure;
    std::vector<PulseRun> runs = {};
};

std::vector<SectionRow> rowsOf(const TapePlan& plan) {
    std::vector<SectionRow> rows;
    for (const TapeSection& section : plan.sections) {
        if (const auto* silence = std::get_if<Silence>(&section.content)) {
            rows.push_back({section.status, 'S', silence->samples});
        } else if (const auto* list = std::get_if<PulseRunList>(&section.content)) {
            std::int64_t pulses = 0;
            for (const PulseRun& run : list->runs) pulses += run.count;
            rows.push_back({section.status, 'P', pulses, list->runs});
        } else if (const auto* block = std::get_if<ByteBlock>(&section.content)) {
            rows.push_back({section.status, 'B', block->length});
        } else {
            rows.push_back({section.status, 'E', 0});
        }
    }
    return rows;
}

bool sameRuns(const std::vector<PulseRun>& a, const std::vector<PulseRun>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].count != b[i].count)
            return false;
    }
    return true;
}

constexpr PulseKind kS = PulseKind::Short;
constexpr PulseKind kL = PulseKind::Long;

TEST(StockTapePlan, SectionsInTheMachinesOrder) {
    const TapeState state = withBody(Samples(300, 0x5A));
    const std::vector<PulseRun> headerLeader = {{kS, 22'000}, {kL, 40}, {kS, 41}};
    const std::vector<PulseRun> bodyLeader = {{kS, 11'000}, {kL, 20}, {kS, 21}};
    const std::vector<PulseRun> gap = {{kS, 256}};
    const struct {
        bool copies;
        std::vector<SectionRow> rows;
    } cases[] = {
        {false,
         {{"Space preparation", 'S', 22'050},
          {"Start pulse preparation", 'P', 22'081, headerLeader},
          {"Header preparation", 'B', 128},
          {"Space preparation", 'S', 22'050},
          {"Start pulse preparation", 'P', 11'041, bodyLeader},
          {"Data body preparation", 'B', 300},
          {"Space preparation", 'S', 44'100}}},
        {true,
         {{"Space preparation", 'S', 22'050},
          {"Start pulse preparation", 'P', 22'081, headerLeader},
          {"Header preparation", 'B', 128},
          {"", 'P', 256, gap},
          {"", 'B', 128},
          {"Space preparation", 'S', 22'050},
          {"Start pulse preparation", 'P', 11'041, bodyLeader},
          {"Data body preparation", 'B', 300},
          {"", 'P', 256, gap},
          {"", 'B', 300},
          {"Space preparation", 'S', 44'100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copies);
        const TapePlan plan = stockTapePlan(state, c.copies);
        const std::vector<SectionRow> rows = rowsOf(plan);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].status, c.rows[i].status);
            EXPECT_EQ(rows[i].kind, c.rows[i].kind);
            EXPECT_EQ(rows[i].figure, c.rows[i].figure);
            EXPECT_TRUE(sameRuns(rows[i].runs, c.rows[i].runs));
        }
    }
}

TEST(StockTapePlan, BlocksAreTheImagesBytes) {
    TapeState state = withBody({1, 2, 3});
    const TapePlan plan = stockTapePlan(state, false);
    const auto& header = std::get<ByteBlock>(plan.sections[2].content);
    const auto& body = std::get<ByteBlock>(plan.sections[5].content);
    EXPECT_EQ(header.bytes.data(), state.image.bytes().data());
    EXPECT_EQ(header.bytes.size(), 128u);
    EXPECT_FALSE(header.progress);
    EXPECT_FALSE(header.body);
    EXPECT_EQ(body.bytes.data(), state.image.bytes().data() + 128);
    EXPECT_EQ(body.bytes.size(), 3u);
    EXPECT_TRUE(body.progress);
    EXPECT_EQ(body.progressFrom, 128);
    EXPECT_TRUE(body.body);
}

TEST(StockTapePlan, ASizeBeyondTheImageSendsWhatTheImageHas) {
    // A HEX load can leave ImageLength beyond the image.
    TapeState state;
    HED_SET({"01", "FAR", "FC64", "1200", "1200"}, state.image);  // 64,612 bytes
    state.ImageLength = 128 + 0xFC64;
    const TapePlan plan = stockTapePlan(state, false);
    const auto& body = std::get<ByteBlock>(plan.sections[5].content);
    EXPECT_EQ(body.length, 0xFC64);
    EXPECT_EQ(body.bytes.size(), static_cast<std::size_t>(TapeImage::kMaxBody));
}

TEST(StockTapePlan, ASizeBeyondTheBodyIsRefused) {
    TapeState state = withBody(Samples(10, 0));
    state.ImageLength = 128 + 9;
    try {
        stockTapePlan(state, false);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 380);
        EXPECT_STREQ(e.what(),
                     "Invalid property value (the header's Size 000A is more than the "
                     "9 body bytes loaded)");
    }
}

TEST(TapeFormat, ChecksumIsTheCountOfOneBitsModulo65536) {
    const struct {
        Samples bytes;
        std::uint16_t checksum;
    } cases[] = {
        {{}, 0},
        {{0x00}, 0},
        {{0xFF, 0x01, 0x80}, 10},
        {{0xA5, 0x5A}, 8},
        {Samples(8'192, 0xFF), 0},  // 65,536 ones
        {Samples(8'193, 0xFF), 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blockChecksum(c.bytes), c.checksum) << c.bytes.size();
    }
    EXPECT_EQ(checksumOf(65'537), 1);
}

// What a plan writes, and what the host was shown.
struct Written {
    Samples bytes;
    std::vector<std::string> statuses;
    int error = 0;
};

Written write(const TapePlan& plan, const char* baud = "1200") {
    struct Host : SignalHost {
        std::vector<std::string> statuses;
        WaveParameters parameters{WaveShape::Sin, "100", "100"};
        void showStatus(const std::string& text) override { statuses.push_back(text); }
        void processEvents() override {}
        const WaveParameters& waveParameters() override { return parameters; }
    } host;
    WavHeaderTemplate headerTemplate;
    MemorySink sink;
    Written written;
    try {
        writeTapePlan(plan, pulseLengths(baud), headerTemplate, host, sink);
    } catch (const Error& e) {
        written.error = e.number();
    }
    written.bytes = sink.bytes();
    written.statuses = host.statuses;
    return written;
}

// Another room's encoding: the pulses it hands over are written as the plan's own would be.
TEST(TapePlan, EncodedPulsesAreWrittenAsTheSameRunsAndBlocks) {
    static const Samples kBlock = {0xA5};
    TapePlan own;
    own.sections.push_back({"Runs", PulseRunList{{{kS, 5}, {kL, 3}}}});
    own.sections.push_back({"Block", ByteBlock{kBlock, 1}});
    TapePlan encoded;
    encoded.sections.push_back({"Runs", EncodedPulses{[](PulseOut& out) {
                                    out.pulses(0b00000111, 8);  // 5 short, 3 long
                                }}});
    encoded.sections.push_back({"Block", EncodedPulses{[](PulseOut& out) {
                                    // A5 with its start pulse, then 4 ones: 00 04, and the end.
                                    out.pulses(0x1A5, 9);
                                    out.pulses(0x100, 9);
                                    out.pulses(0x104, 9);
                                    out.pulses(1, 1);
                                }}});
    for (const char* baud : {"1200", "2000", "1633.33333333333"}) {
        SCOPED_TRACE(baud);
        const Written a = write(own, baud);
        const Written b = write(encoded, baud);
        ASSERT_EQ(a.error, 0);
        ASSERT_EQ(b.error, 0);
        EXPECT_GT(a.bytes.size(), 44u);
        EXPECT_TRUE(a.bytes == b.bytes);
        EXPECT_EQ(signalLength(own, pulseLengths(baud)), static_cast<std::int64_t>(a.bytes.size()));
        EXPECT_EQ(signalLength(encoded, pulseLengths(baud)),
                  static_cast<std::int64_t>(b.bytes.size()));
        const std::vector<std::string> statuses = {"WAV header preparation", "Runs", "Block",
                                                   "WAV header preparation", "Completion"};
        EXPECT_TRUE(a.statuses == statuses);
        EXPECT_TRUE(b.statuses == statuses);
    }
}

TEST(TapePlan, SilenceIsMidLevelSamplesAndSectionsWithoutStatusShowNone) {
    TapePlan plan;
    plan.sections.push_back({"", Silence{1'000}});
    plan.sections.push_back({"Quiet", Silence{7}});
    const Written written = write(plan);
    ASSERT_EQ(written.error, 0);
    ASSERT_EQ(written.bytes.size(), 44u + 1'007u);
    EXPECT_EQ(written.bytes[40] | written.bytes[41] << 8, 1'007);  // data chunk size
    for (std::size_t i = 44; i < written.bytes.size(); ++i) ASSERT_EQ(written.bytes[i], 128) << i;
    const std::vector<std::string> statuses = {"WAV header preparation", "Quiet",
                                               "WAV header preparation", "Completion"};
    EXPECT_TRUE(written.statuses == statuses);
}

TEST(TapePlan, SampleRunsAreWrittenAsTheyStand) {
    // More than one piece of the writer's, and samples that follow pulses.
    Samples samples(10'000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(i * 37 + i / 256);
    TapePlan plan;
    plan.sections.push_back({"Own", SampleRun{samples}});
    plan.sections.push_back({"", PulseRunList{{{kS, 3}}}});
    plan.sections.push_back({"", SampleRun{samples}});
    const Written written = write(plan, "2000");
    ASSERT_EQ(written.error, 0);
    TapePlan pulsesAlone;
    pulsesAlone.sections.push_back({"", PulseRunList{{{kS, 3}}}});
    const std::size_t pulses = written.bytes.size() - 44 - 2 * samples.size();
    EXPECT_EQ(static_cast<std::int64_t>(pulses),
              signalLength(pulsesAlone, pulseLengths("2000")) - 44);
    EXPECT_TRUE(Samples(written.bytes.begin() + 44, written.bytes.begin() + 44 + 10'000) ==
                samples);
    EXPECT_TRUE(Samples(written.bytes.end() - 10'000, written.bytes.end()) == samples);
    EXPECT_EQ(signalLength(plan, pulseLengths("2000")),
              static_cast<std::int64_t>(written.bytes.size()));
}

TEST(TapePlan, ABlockThatRunsOffItsBytesStopsAtTheFirstMissing) {
    static const Samples kBytes = {1, 2, 3};
    TapePlan plan;
    plan.sections.push_back({"Go", ByteBlock{kBytes, 5, true, 10, true}});
    plan.sections.push_back({"After", Silence{100}});
    const Written written = write(plan);
    EXPECT_EQ(written.error, 9);
    // The progress of the byte that is missing is shown before the write stops.
    const std::vector<std::string> statuses = {
        "WAV header preparation",        "Go",
        "Data body preparation = 71.4%",  // 10 / 14
        "Data body preparation = 78.6%", "Data body preparation = 85.7%",
        "Data body preparation = 92.9%",
    };
    EXPECT_TRUE(written.statuses == statuses);
    // The count gives what was written before the stop, and the body ends there.
    const PulseLengths lengths = pulseLengths("1200");
    EXPECT_EQ(signalLength(plan, lengths), static_cast<std::int64_t>(written.bytes.size()));
    const BodyPositions body = bodyPositions(plan, lengths);
    EXPECT_EQ(body.begin, 45);
    EXPECT_EQ(body.end, static_cast<std::int64_t>(written.bytes.size()));
}

}  // namespace
}  // namespace tonemak
