// The decoder's stages one at a time: samples to edges, edges to pulses, pulses to blocks.
// The tape layout the pulse trains below follow is written out here on purpose, apart from the
// code's own description of the format: a test that read the code's table could not catch a
// mistake in it.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "decoder/block_copy.h"
#include "decoder/block_reader.h"
#include "decoder/edge_detector.h"

namespace tonemak {
namespace {

// --- samples to edges, edges to pulses ---------------------------------------------------------

constexpr double kRate = 36'000;

// A sine of `period` samples, starting at its rising zero crossing.
std::vector<float> sine(double period, int periods, double amplitude = 0.5) {
    std::vector<float> samples;
    const auto n = static_cast<int>(period * periods);
    for (int i = 0; i < n; ++i)
        samples.push_back(
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * i / period)));
    return samples;
}

std::vector<Edge> edgesOf(const std::vector<float>& samples, int width) {
    EdgeDetector detector(kRate, width, 0.12);
    std::vector<Edge> edges;
    for (float s : samples) detector.push(s, [&](const Edge& e) { edges.push_back(e); });
    return edges;
}

class EdgeDetection : public ::testing::TestWithParam<int> {};

// Whatever the smoothing, the crossings come a period apart, rising and falling in turn, and
// the falling ones halfway between the rising ones: the lengths the reader measures are kept.
TEST_P(EdgeDetection, CrossingsOfASineComeAPeriodApart) {
    const double period = 40.0;
    const std::vector<Edge> edges = edgesOf(sine(period, 60), GetParam());
    ASSERT_GE(edges.size(), 110u);
    for (std::size_t i = 20; i + 2 < edges.size(); ++i) {
        EXPECT_NE(edges[i].rising, edges[i + 1].rising) << i;
        EXPECT_NEAR(edges[i + 2].time - edges[i].time, period, 0.01) << i;
        EXPECT_NEAR(edges[i + 1].time - edges[i].time, period / 2, 0.1) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, EdgeDetection, ::testing::Values(1, 4, 10));

TEST(EdgeDetectionQuiet, SilenceAndQuantisationMakeNoEdges) {
    std::vector<float> samples(4'000, 0.0f);
    // A step of one 16-bit quantum up and down: below the floor of about -60 dB.
    for (std::size_t i = 0; i < samples.size(); i += 7) samples[i] = 1.0f / 32'768;
    EXPECT_TRUE(edgesOf(samples, 1).empty());
}

TEST(EdgeDetectionQuiet, HissBelowTheHysteresisMakesNoExtraEdges) {
    std::vector<float> samples = sine(40.0, 60);
    // Hiss of 3 % of full scale; the hysteresis is an eighth of the level of 0.5.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += (i % 2 == 0 ? 0.03f : -0.03f);
    const std::vector<Edge> edges = edgesOf(samples, 1);
    EXPECT_EQ(edges.size(), 120u);
}

TEST(EdgeToEdgePulses, OneKindOfEdgeGivesPulsesBetweenThem) {
    EdgeToEdge rising(true);
    std::vector<Pulse> pulses;
    const auto collect = [&](const Pulse& p) { pulses.push_back(p); };
    for (const Edge& e : {Edge{1.5, true}, Edge{11.5, false}, Edge{21.5, true}, Edge{41.5, false},
                          Edge{61.5, true}})
        rising.push(e, collect);
    ASSERT_EQ(pulses.size(), 2u);
    EXPECT_DOUBLE_EQ(pulses[0].time, 1.5);
    EXPECT_DOUBLE_EQ(pulses[0].length, 20.0);
    EXPECT_DOUBLE_EQ(pulses[1].time, 21.5);
    EXPECT_DOUBLE_EQ(pulses[1].length, 40.0);
    EXPECT_EQ(pulses[0].machineLong, -1);
}

// A monitor that looks 15 samples after each rising edge: a short pulse (high for 10) is low
// there, a long one (high for 20) high; the margin is the distance to the nearest edge.
TEST(MachineSamplerPulses, ReadsTheLevelAFixedTimeAfterEachRisingEdge) {
    MachineSampler sampler(15);
    std::vector<Pulse> pulses;
    const auto collect = [&](const Pulse& p) { pulses.push_back(p); };
    double t = 0;
    const std::vector<bool> longs = {false, true, true, false, true, false, false};
    for (bool isLong : longs) {
        const double half = isLong ? 20 : 10;
        sampler.push(Edge{t, true}, collect);
        sampler.push(Edge{t + half, false}, collect);
        t += 2 * half;
    }
    sampler.push(Edge{t, true}, collect);
    sampler.push(Edge{t + 10, false}, collect);
    sampler.push(Edge{t + 20, true}, collect);
    ASSERT_EQ(pulses.size(), longs.size());
    double start = 0;
    for (std::size_t i = 0; i < longs.size(); ++i) {
        EXPECT_EQ(pulses[i].machineLong, longs[i] ? 1 : 0) << i;
        EXPECT_DOUBLE_EQ(pulses[i].time, start) << i;
        EXPECT_DOUBLE_EQ(pulses[i].length, longs[i] ? 40 : 20) << i;
        EXPECT_DOUBLE_EQ(pulses[i].machineMargin, 5) << i;
        start += longs[i] ? 40 : 20;
    }
}

// --- block copies ------------------------------------------------------------------------------

std::vector<std::uint8_t> withChecksum(std::vector<std::uint8_t> data) {
    unsigned ones = 0;
    for (std::uint8_t b : data) ones += static_cast<unsigned>(std::popcount(b));
    data.push_back(static_cast<std::uint8_t>(ones >> 8));
    data.push_back(static_cast<std::uint8_t>(ones));
    return data;
}

BlockCopy copyOf(std::vector<std::uint8_t> bytes, std::vector<float> margins, double start) {
    BlockCopy copy;
    copy.expected = bytes.size();
    copy.bytes = std::move(bytes);
    copy.margins = std::move(margins);
    copy.complete = true;
    copy.startSeconds = start;
    return copy;
}

TEST(BlockChecksum, CountsTheOneBitsHighByteFirst) {
    // 0xFF twice and 0x01: 17 one bits.
    EXPECT_TRUE(BlockCopy::checksumPasses({0xFF, 0xFF, 0x01, 0x00, 0x11}));
    EXPECT_FALSE(BlockCopy::checksumPasses({0xFF, 0xFF, 0x01, 0x11, 0x00}));
    // The count is kept to 16 bits: 9,000 bytes of 0xFF hold 72,000 ones, 0x1940 of them kept.
    std::vector<std::uint8_t> many(9'000, 0xFF);
    many.push_back(0x19);
    many.push_back(0x40);
    EXPECT_TRUE(BlockCopy::checksumPasses(many));
}

struct SettleRow {
    const char* name;
    bool firstPasses;
    bool secondPresent;
    bool secondPasses;
    BlockStatus status;
    std::vector<std::uint8_t> bytes;  // as settled, without the checksum
};

void PrintTo(const SettleRow& row, std::ostream* out) {
    *out << row.name;
}

class Settle : public ::testing::TestWithParam<SettleRow> {};

// The good block is 10 20 30; a copy that fails carries 11 in place of 10, at a small margin,
// and the other copy (where there is a failing one of it) 31 in place of 30, also unsure.
TEST_P(Settle, DecidesTheBlockFromItsCopies) {
    const SettleRow& row = GetParam();
    const std::vector<std::uint8_t> good = withChecksum({0x10, 0x20, 0x30});
    std::vector<std::uint8_t> spoiltFirst = good;
    spoiltFirst[0] = 0x11;
    std::vector<std::uint8_t> spoiltSecond = good;
    spoiltSecond[2] = 0x31;
    BlockCopy first = copyOf(row.firstPasses ? good : spoiltFirst,
                             {row.firstPasses ? 0.9f : 0.1f, 0.9f, 0.8f, 0.9f, 0.9f}, 1.25);
    std::optional<BlockCopy> second;
    if (row.secondPresent)
        second = copyOf(row.secondPasses ? good : spoiltSecond,
                        {0.8f, 0.9f, row.secondPasses ? 0.9f : 0.1f, 0.9f, 0.9f}, 2.5);
    const SettledBlock settled = settle(first, second);
    EXPECT_EQ(settled.report.status, row.status);
    EXPECT_EQ(settled.bytes, row.bytes);
    EXPECT_EQ(settled.report.copiesRead, row.secondPresent ? 2 : 1);
    EXPECT_DOUBLE_EQ(settled.report.startSeconds, 1.25);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Settle,
    ::testing::Values(
        SettleRow{"OneCleanCopy", true, false, false, BlockStatus::Clean, {0x10, 0x20, 0x30}},
        SettleRow{"FirstOfTwoClean", true, true, false, BlockStatus::Clean, {0x10, 0x20, 0x30}},
        SettleRow{"FromTheCopy", false, true, true, BlockStatus::FromCopy, {0x10, 0x20, 0x30}},
        SettleRow{"MergedByteByByte", false, true, false, BlockStatus::Merged, {0x10, 0x20, 0x30}},
        SettleRow{"OneFailedCopy", false, false, false, BlockStatus::Failed, {0x11, 0x20, 0x30}}),
    [](const auto& row) { return std::string(row.param.name); });

// --- pulses to blocks --------------------------------------------------------------------------

// At 36 kHz and 1200 baud a short pulse lasts 20 samples and a long one 40.
constexpr double kShort = 20;
constexpr double kLong = 40;

// The pulses of a tape as this program's writer lays it out, one block after the other:
// 22,000 short pulses, 40 long, 40 short and one short, then the header's 128 bytes, its
// checksum and a long pulse; a second of silence; 11,000 short, 20 long, 21 short, the body,
// its checksum, a long pulse. Each byte is a long start pulse and its bits, the highest
// first, long for a one. With copies, 256 short pulses and the block again.
class PulseTape {
  public:
    void run(int count, double length) {
        for (int i = 0; i < count; ++i) pulse(length);
    }
    void pulse(double length) {
        pulses_.push_back(Pulse{time_, length});
        time_ += length;
    }
    // Silence makes no edges: the pulse before it lasts until the signal comes back.
    void silence(double seconds) {
        if (!pulses_.empty())
            pulses_.back().length += seconds * kRate;
        time_ += seconds * kRate;
    }
    void byte(std::uint8_t value, int unsureBit = -1) {
        pulse(kLong);
        for (int bit = 7; bit >= 0; --bit) {
            const bool one = (value >> bit) & 1;
            // Moved past the threshold by a little: it reads wrong, and it is unsure.
            if (bit == unsureBit)
                pulse(one ? 0.65 * kLong : 1.6 * kShort);
            else
                pulse(one ? kLong : kShort);
        }
    }
    // One block with its tape mark; `unsure` names a byte of each copy read wrong (-1: none).
    void block(bool header, const std::vector<std::uint8_t>& data, bool copies,
               std::array<int, 2> unsure = {-1, -1}) {
        run(header ? 22'000 : 11'000, kShort);
        run(header ? 40 : 20, kLong);
        run(header ? 41 : 21, kShort);
        const std::vector<std::uint8_t> bytes = withChecksum(data);
        for (int copy = 0; copy < (copies ? 2 : 1); ++copy) {
            if (copy == 1)
                run(256, kShort);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                byte(bytes[i],
                     static_cast<int>(i) == unsure[static_cast<std::size_t>(copy)] ? 3 : -1);
            pulse(kLong);
        }
        silence(1);
    }

    const std::vector<Pulse>& pulses() const { return pulses_; }
    double seconds() const { return time_ / kRate; }

  private:
    std::vector<Pulse> pulses_;
    double time_ = kRate;  // a second of silence first
};

std::vector<std::uint8_t> header(std::size_t size) {
    std::vector<std::uint8_t> h(128, 0);
    h[0] = 0x01;
    const std::string name = "PULSES";
    std::copy(name.begin(), name.end(), h.begin() + 1);
    h[1 + name.size()] = 0x0D;
    h[18] = static_cast<std::uint8_t>(size);
    h[19] = static_cast<std::uint8_t>(size >> 8);
    h[20] = 0x00;
    h[21] = 0x12;
    return h;
}

std::vector<std::uint8_t> body(std::size_t size) {
    std::vector<std::uint8_t> b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 37 + 5);
    return b;
}

struct ReadResult {
    std::vector<DecodedProgram> programs;
    ReadStage stage;
    std::string text;
};

ReadResult read(const PulseTape& tape, std::size_t cut = SIZE_MAX) {
    BlockReader reader(kRate, false);
    const std::vector<Pulse>& pulses = tape.pulses();
    for (std::size_t i = 0; i < std::min(cut, pulses.size()); ++i) reader.push(pulses[i]);
    reader.finish(tape.seconds());
    return {reader.programs(), reader.progress(), reader.progressText()};
}

struct BlockRow {
    const char* name;
    bool copies;
    std::array<int, 2> headerUnsure;
    std::array<int, 2> bodyUnsure;
    BlockStatus headerStatus;
    BlockStatus bodyStatus;
};

void PrintTo(const BlockRow& row, std::ostream* out) {
    *out << row.name;
}

class ReadBlocks : public ::testing::TestWithParam<BlockRow> {};

TEST_P(ReadBlocks, FromPulsesToThePrograms) {
    const BlockRow& row = GetParam();
    PulseTape tape;
    tape.block(true, header(300), row.copies, row.headerUnsure);
    tape.block(false, body(300), row.copies, row.bodyUnsure);
    const ReadResult result = read(tape);
    ASSERT_EQ(result.programs.size(), 1u) << result.text;
    const DecodedProgram& program = result.programs[0];
    EXPECT_EQ(program.header.status, row.headerStatus);
    EXPECT_EQ(program.body.status, row.bodyStatus);
    std::vector<std::uint8_t> image = header(300);
    const std::vector<std::uint8_t> b = body(300);
    image.insert(image.end(), b.begin(), b.end());
    EXPECT_EQ(program.image, image);
    // 36,000 / (1.5 x 20)
    EXPECT_DOUBLE_EQ(program.baudRate, 1200);
    // After a second of silence and 22,000 short pulses, 40 long and 41 short.
    EXPECT_NEAR(program.header.startSeconds, 1 + (22'000 * 20 + 40 * 40 + 41 * 20) / kRate, 1e-9);
    EXPECT_EQ(program.header.copiesRead, row.copies ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBlocks,
    ::testing::Values(
        BlockRow{"Clean", false, {-1, -1}, {-1, -1}, BlockStatus::Clean, BlockStatus::Clean},
        BlockRow{
            "CleanWithCopies", true, {-1, -1}, {-1, -1}, BlockStatus::Clean, BlockStatus::Clean},
        BlockRow{
            "HeaderFromCopy", true, {5, -1}, {-1, -1}, BlockStatus::FromCopy, BlockStatus::Clean},
        BlockRow{
            "BodyFromCopy", true, {-1, -1}, {200, -1}, BlockStatus::Clean, BlockStatus::FromCopy},
        BlockRow{"BodyMerged", true, {-1, -1}, {17, 250}, BlockStatus::Clean, BlockStatus::Merged}),
    [](const auto& row) { return std::string(row.param.name); });

// A crackle cuts one pulse in two; their lengths add up to the pulse that was.
TEST(ReadBlocksCrackle, APulseCutInTwoIsReadAsOne) {
    PulseTape clean;
    clean.block(true, header(16), false);
    clean.block(false, body(16), false);
    PulseTape cut;
    std::size_t at = 0;
    for (const Pulse& p : clean.pulses()) {
        // The start pulse of the header's byte 40, and a short one in the body.
        if (at == 22'081 + 40 * 9 || at == clean.pulses().size() - 60) {
            cut.pulse(0.25 * p.length);
            cut.pulse(0.75 * p.length);
        } else {
            cut.pulse(p.length);
        }
        ++at;
    }
    const ReadResult result = read(cut);
    ASSERT_EQ(result.programs.size(), 1u) << result.text;
    EXPECT_TRUE(result.programs[0].ok());
    EXPECT_EQ(result.programs[0].header.status, BlockStatus::Clean);
    EXPECT_EQ(result.programs[0].body.status, BlockStatus::Clean);
}

struct StageRow {
    const char* name;
    int blocks;     // header, then body: how many are on the tape
    int cutPulses;  // of the last block, from its end; 0: whole
    int spoilByte;  // a byte of the last block sent with one bit unsure, -1 none
    ReadStage stage;
    const char* text;
};

void PrintTo(const StageRow& row, std::ostream* out) {
    *out << row.name;
}

class ReadStages : public ::testing::TestWithParam<StageRow> {};

// How far reading got, for each place a tape can end or fail.
TEST_P(ReadStages, SayHowFarReadingGot) {
    const StageRow& row = GetParam();
    PulseTape tape;
    if (row.blocks == 0) {
        tape.run(500, kShort);
    } else if (row.blocks < 0) {
        tape.block(false, body(64), false);
    } else {
        tape.block(true, header(64), false, {row.blocks == 1 ? row.spoilByte : -1, -1});
        if (row.blocks == 2)
            tape.block(false, body(64), false, {row.spoilByte, -1});
    }
    const std::size_t cut = tape.pulses().size() - static_cast<std::size_t>(row.cutPulses);
    const ReadResult result = read(tape, row.cutPulses > 0 ? cut : SIZE_MAX);
    EXPECT_EQ(result.stage, row.stage);
    EXPECT_EQ(result.text, row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadStages,
    ::testing::Values(
        StageRow{"NothingAtAll", 0, 500, -1, ReadStage::NoLeader, "no leader found"},
        StageRow{"LeaderOnly", 0, 0, -1, ReadStage::Leader,
                 "a leader at 1.00 s with no tape mark after it"},
        // A header cut short fails its checksum, which goes further than its breaking off.
        StageRow{"HeaderBrokeOff", 1, 600, -1, ReadStage::HeaderFailed,
                 "the header at 13.29 s failed its checksum"},
        StageRow{"BodyWithoutItsHeader", -1, 0, -1, ReadStage::BlockBrokeOff,
                 "a body at 7.14 s without its header"},
        StageRow{"HeaderFailed", 1, 0, 9, ReadStage::HeaderFailed,
                 "the header at 13.29 s failed its checksum"},
        StageRow{"HeaderAlone", 1, 0, -1, ReadStage::HeaderWithoutBody,
                 "the header at 13.29 s with no body after it"},
        StageRow{"BodyFailed", 2, 0, 30, ReadStage::BodyFailed,
                 "the body at 21.18 s failed its checksum"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tonemak
