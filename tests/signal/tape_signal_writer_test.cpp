#include "signal/tape_signal_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/numeric.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using Samples = std::vector<std::uint8_t>;
using testing::hexBytes;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::string kProgress = "Data body preparation = ";

// Records what the writer shows and when it lets events run; the settings can be changed
// from inside processEvents, as the window's panel would.
class RecordingHost : public SignalHost {
  public:
    WaveParameters parameters;
    std::vector<std::string> log;  // status texts, and "*" for each processEvents()
    int events = 0;
    int progressMessages = 0;
    int waveReads = 0;
    std::function<void(RecordingHost&)> onEvents;

    void showStatus(const std::string& text) override {
        log.push_back(text);
        if (text.starts_with(kProgress))
            ++progressMessages;
    }
    void processEvents() override {
        log.push_back("*");
        ++events;
        if (onEvents)
            onEvents(*this);
    }
    const WaveParameters& waveParameters() override {
        ++waveReads;
        return parameters;
    }

    std::vector<std::string> statuses() const {
        std::vector<std::string> texts;
        for (const auto& entry : log) {
            if (entry != "*")
                texts.push_back(entry);
        }
        return texts;
    }
};

WaveParameters square(const char* volume = "100") {
    return {WaveShape::Square, volume, "100"};
}

// The image right after start-up: the header bytes HED_SET stores for empty fields, and a body
// whose length is in the Size field unless the fields give one.
TapeState withBody(const Samples& body, HeaderFields fields = {}) {
    TapeState state;
    if (fields.Size.empty() && !body.empty())
        fields.Size = hexFixed(static_cast<std::int64_t>(body.size()), 4);
    HED_SET(fields, state.image);
    for (std::size_t i = 0; i < body.size(); ++i) {
        state.image.set(128 + static_cast<std::int64_t>(i), body[i]);
    }
    state.ImageLength = 128 + static_cast<std::int32_t>(body.size());
    return state;
}

Samples writeSignal(const TapeState& state, const char* baud, SignalHost& host,
                    WavHeaderTemplate& headerTemplate) {
    MemorySink sink;
    writeTapeSignal(state, pulseLengths(baud), headerTemplate, host, sink);
    return sink.bytes();
}

Samples writeSignal(const TapeState& state, const char* baud, SignalHost& host) {
    WavHeaderTemplate headerTemplate;
    return writeSignal(state, baud, host, headerTemplate);
}

std::uint32_t u32At(const Samples& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes.at(offset)) |
           static_cast<std::uint32_t>(bytes.at(offset + 1)) << 8 |
           static_cast<std::uint32_t>(bytes.at(offset + 2)) << 16 |
           static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24;
}

Samples bytesOf(const std::string& text) {
    return Samples(text.begin(), text.end());
}

Samples firstBytes(const Samples& bytes, std::size_t count) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

// --- reading a square-wave signal back --------------------------------------------------------

// The layout is spelt out here again, by these tests' own figures, and not taken from
// signal/tape_format.h on purpose: a check that read the code's own table would agree with any
// mistake in it.

// A square pulse is one low sample (its phase is 0 or just below), a high run, then a low run;
// silence is 128. So a pulse starts at the low sample before each rise.
struct Pulse {
    std::size_t start;  // file offset of its first sample
    std::size_t length;
    bool isLong;
};

struct Decoded {
    std::vector<std::size_t> silences;  // lengths of the runs of 128 after the WAV header
    std::vector<std::vector<Pulse>> groups;
};

Decoded decodeSquare(const Samples& file, double shortLength) {
    Decoded decoded;
    std::size_t i = 44;
    while (i < file.size()) {
        const std::size_t from = i;
        if (file[i] == 128) {
            while (i < file.size() && file[i] == 128) ++i;
            decoded.silences.push_back(i - from);
            continue;
        }
        while (i < file.size() && file[i] != 128) ++i;
        std::vector<std::size_t> starts;
        for (std::size_t j = from; j + 1 < i; ++j) {
            if (file[j] < 128 && file[j + 1] > 128)
                starts.push_back(j);
        }
        std::vector<Pulse> group;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : i;
            const std::size_t length = end - starts[k];
            group.push_back({starts[k], length, static_cast<double>(length) > 1.5 * shortLength});
        }
        decoded.groups.push_back(group);
    }
    return decoded;
}

// A pulse group: `shorts` short, `longs` long and `longs` + 1 short pulses, then bytes of nine
// pulses each (a long one, then the bits from the highest), then one long pulse.
struct Block {
    Samples bytes;               // the block's bytes, its two checksum bytes last
    std::size_t firstBytePulse;  // index in the group of the first byte's first pulse
};

::testing::AssertionResult readBlock(const std::vector<Pulse>& group, std::size_t shorts,
                                     std::size_t longs, Block& block) {
    const std::size_t lead = shorts + longs + longs + 1;
    if (group.size() < lead + 1 || (group.size() - lead - 1) % 9 != 0)
        return ::testing::AssertionFailure() << "group of " << group.size() << " pulses";
    for (std::size_t k = 0; k < lead; ++k) {
        const bool expectLong = k >= shorts && k < shorts + longs;
        if (group[k].isLong != expectLong)
            return ::testing::AssertionFailure() << "start run pulse " << k;
    }
    if (!group.back().isLong)
        return ::testing::AssertionFailure() << "no long pulse after the checksum";
    block.bytes.clear();
    block.firstBytePulse = lead;
    for (std::size_t k = lead; k + 1 < group.size(); k += 9) {
        if (!group[k].isLong)
            return ::testing::AssertionFailure() << "byte without a long start pulse at " << k;
        std::uint8_t byte = 0;
        for (std::size_t bit = 1; bit <= 8; ++bit) {
            byte = static_cast<std::uint8_t>(byte << 1 | (group[k + bit].isLong ? 1 : 0));
        }
        block.bytes.push_back(byte);
    }
    return ::testing::AssertionSuccess();
}

// The file's two blocks, read back; the silences checked on the way.
struct Blocks {
    Block header;
    Block body;
    Decoded decoded;
};

Blocks readBlocks(const Samples& file, const char* baud) {
    Blocks blocks;
    blocks.decoded = decodeSquare(file, pulseLengths(baud).SamplesPerShortPulse);
    const Decoded& d = blocks.decoded;
    EXPECT_EQ(d.silences, (std::vector<std::size_t>{22'050, 22'050, 44'100}));
    EXPECT_EQ(d.groups.size(), 2u);
    if (d.groups.size() == 2) {
        EXPECT_TRUE(readBlock(d.groups[0], 22'000, 40, blocks.header));
        EXPECT_TRUE(readBlock(d.groups[1], 11'000, 20, blocks.body));
    }
    return blocks;
}

Samples headerBytesOf(const TapeState& state) {
    return {state.image.bytes().begin(), state.image.bytes().begin() + 128};
}

Samples bodyBytesOf(const TapeState& state) {
    return {state.image.bytes().begin() + 128,
            state.image.bytes().begin() + std::min<std::int64_t>(state.ImageLength, 64'565)};
}

Samples withChecksum(Samples bytes, std::uint8_t high, std::uint8_t low) {
    bytes.push_back(high);
    bytes.push_back(low);
    return bytes;
}

// --- the WAV header --------------------------------------------------------------------------

TEST(WavHeaderTemplate, FieldByField) {
    const WavHeaderTemplate t;
    const Samples expected = hexBytes(
        "52 49 46 46  00 00 00 00  57 41 56 45  66 6D 74 20  10 00 00 00  01 00  01 00"
        "22 56 00 00  22 56 00 00  01 00  08 00  64 61 74 61  00 00 00 00");
    EXPECT_EQ(Samples(t.bytes().begin(), t.bytes().end()), expected);
}

TEST(WavHeaderTemplate, PatchSizesSetsOnlyTheTwoSizes) {
    WavHeaderTemplate t;
    t.patchSizes(341'951);
    const Samples expected = hexBytes(
        "52 49 46 46  B7 37 05 00  57 41 56 45  66 6D 74 20  10 00 00 00  01 00  01 00"
        "22 56 00 00  22 56 00 00  01 00  08 00  64 61 74 61  93 37 05 00");
    EXPECT_EQ(Samples(t.bytes().begin(), t.bytes().end()), expected);
}

// --- pulse lengths and names -----------------------------------------------------------------

TEST(PulseLengths, FromTheBaudRateText) {
    // The product, its reciprocal, then 22,050 times that: the order fixes the last bit.
    const struct {
        const char* text;
        double rate;
    } rows[] = {
        {"2000", 2000},      {"1200", 1200}, {"&h7D0", 2000},  {"-2000", -2000},
        {"2000 baud", 2000}, {"2205", 2205}, {"1e300", 1e300},
    };
    for (const auto& row : rows) {
        const double shortLength = 22'050.0 * (1.0 / (row.rate * 1.5));
        const PulseLengths lengths = pulseLengths(row.text);
        EXPECT_EQ(lengths.SamplesPerShortPulse, shortLength) << row.text;
        EXPECT_EQ(lengths.SamplesPerLongPulse, 2.0 * shortLength) << row.text;
    }
    EXPECT_NEAR(pulseLengths("2000").SamplesPerShortPulse, 7.35, 1e-12);
    EXPECT_NEAR(pulseLengths("1200").SamplesPerShortPulse, 12.25, 1e-12);
}

TEST(PulseLengths, Failures) {
    const struct {
        const char* text;
        int number;
        const char* message;
    } rows[] = {
        {"", 11, "Division by zero"},      {"0", 11, "Division by zero"},
        {"abc", 11, "Division by zero"},   {"-0", 11, "Division by zero"},
        {"0.0e5", 11, "Division by zero"}, {"1e-320", 6, "Overflow"},
        {"1.5e308", 6, "Overflow"},        {"1e400", 6, "Overflow"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_TONEMAK_ERROR(pulseLengths(row.text), row.number, row.message);
    }
}

TEST(SignalOutputPath, WavOrMti) {
    TapeState state;
    EXPECT_EQ(signalOutputPath(state, false), ".wav");
    EXPECT_EQ(signalOutputPath(state, true), ".mti");
    state.BasePath = "/data/GAME";
    EXPECT_EQ(signalOutputPath(state, false), "/data/GAME.wav");
    EXPECT_EQ(signalOutputPath(state, true), "/data/GAME.mti");
}

// --- the file after start-up -----------------------------------------------------------------

TEST(TapeSignal, StartUpFileSizes) {
    const struct {
        const char* baud;
        std::size_t length;
    } rows[] = {{"2000", 341'951}, {"1200", 511'089}, {"-2000", 88'244}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.baud);
        RecordingHost host;
        const TapeState state = withBody({});
        const Samples file = writeSignal(state, row.baud, host);
        ASSERT_EQ(file.size(), row.length);
        EXPECT_EQ(u32At(file, 40), row.length - 44);  // data chunk size
        EXPECT_EQ(u32At(file, 4), row.length - 8);    // RIFF chunk size
        EXPECT_EQ(signalLength(state, pulseLengths(row.baud)),
                  static_cast<std::int64_t>(row.length));
    }
}

TEST(TapeSignal, StartUpFileHeaderIsExact) {
    RecordingHost host;
    const Samples file = writeSignal(withBody({}), "2000", host);
    EXPECT_EQ(firstBytes(file, 44),
              hexBytes("52 49 46 46 B7 37 05 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00"
                       "22 56 00 00 22 56 00 00 01 00 08 00 64 61 74 61 93 37 05 00"));
    // The signal proper begins after one second of silence with the first short pulse.
    const Samples firstPulse(file.begin() + 44 + 22'050, file.begin() + 44 + 22'050 + 7);
    EXPECT_EQ(firstPulse, (Samples{128, 225, 255, 198, 93, 12, 11}));
    EXPECT_EQ(file[44 + 22'049], 128);
}

TEST(TapeSignal, NegativeRateGivesHeaderAndSilenceOnly) {
    RecordingHost host;
    const Samples file = writeSignal(withBody({0xFF, 0x00, 0x55}), "-2000", host);
    ASSERT_EQ(file.size(), 88'244u);
    EXPECT_EQ(u32At(file, 40), 88'200u);
    EXPECT_EQ(u32At(file, 4), 88'236u);
    EXPECT_TRUE(
        std::all_of(file.begin() + 44, file.end(), [](std::uint8_t s) { return s == 128; }));
}

TEST(TapeSignal, StartUpLayoutAndChecksums) {
    RecordingHost host;
    host.parameters = square();
    const TapeState state = withBody({});
    const Samples file = writeSignal(state, "2000", host);
    ASSERT_EQ(file.size(), 341'951u);
    const Blocks blocks = readBlocks(file, "2000");
    // One 0x0D and seven 0x20 among the header bytes: ten one bits.
    EXPECT_EQ(blocks.header.bytes, withChecksum(headerBytesOf(state), 0x00, 0x0A));
    EXPECT_EQ(blocks.body.bytes, (Samples{0x00, 0x00}));
}

TEST(TapeSignal, ShapeDoesNotChangeTheLength) {
    RecordingHost sinHost, squareHost;
    squareHost.parameters = square("300");
    const TapeState state = withBody({0x12, 0x34});
    EXPECT_EQ(writeSignal(state, "2205", sinHost).size(),
              writeSignal(state, "2205", squareHost).size());
}

// --- blocks and checksums --------------------------------------------------------------------

TEST(TapeSignal, BodyChecksums) {
    Samples manyOnes(8192, 0xFF);  // 65,536 one bits
    manyOnes.push_back(0x1F);      // and five more
    const struct {
        const char* name;
        Samples body;
        std::uint8_t high, low;
    } rows[] = {
        {"FF adds eight", {0xFF}, 0x00, 0x08},
        {"00 adds nothing", {0x00}, 0x00, 0x00},
        {"mixed", {0x81, 0x7E, 0x01, 0x00}, 0x00, 0x09},
        {"high byte", Samples(40, 0xFF), 0x01, 0x40},
        {"65,541 one bits", manyOnes, 0x00, 0x05},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHost host;
        host.parameters = square();
        const TapeState state = withBody(row.body);
        const Samples file = writeSignal(state, "2000", host);
        const Blocks blocks = readBlocks(file, "2000");
        EXPECT_EQ(blocks.body.bytes, withChecksum(row.body, row.high, row.low));
        // The ten one bits of the empty fields, and those of the Size that counts the body.
        const int sizeOnes =
            std::popcount(state.image.bytes()[18]) + std::popcount(state.image.bytes()[19]);
        EXPECT_EQ(blocks.header.bytes, withChecksum(headerBytesOf(state), 0x00,
                                                    static_cast<std::uint8_t>(0x0A + sizeOnes)));
        EXPECT_EQ(static_cast<std::int64_t>(file.size()),
                  signalLength(state, pulseLengths("2000")));
    }
}

TEST(TapeSignal, FFIsNineLongPulsesAnd00OneLongThenEightShort) {
    RecordingHost host;
    host.parameters = square();
    const Samples file = writeSignal(withBody({0xFF, 0x00}), "2000", host);
    const Decoded d = decodeSquare(file, pulseLengths("2000").SamplesPerShortPulse);
    ASSERT_EQ(d.groups.size(), 2u);
    const std::size_t first = 11'000 + 20 + 21;
    for (std::size_t k = 0; k < 9; ++k) EXPECT_TRUE(d.groups[1][first + k].isLong) << k;
    EXPECT_TRUE(d.groups[1][first + 9].isLong);
    for (std::size_t k = 1; k < 9; ++k) EXPECT_FALSE(d.groups[1][first + 9 + k].isLong) << k;
}

TEST(TapeSignal, EachChecksumCountsOnlyItsOwnBlock) {
    const HeaderFields fields{"01", "GAME", "0002", "1200", "1200"};
    const TapeState state = withBody({0xFF, 0xFF}, fields);
    int headerOnes = 0;
    for (std::size_t i = 0; i < 128; ++i) headerOnes += std::popcount(state.image.bytes()[i]);
    RecordingHost host;
    host.parameters = square();
    const Blocks blocks = readBlocks(writeSignal(state, "2000", host), "2000");
    EXPECT_EQ(blocks.header.bytes,
              withChecksum(headerBytesOf(state), 0, static_cast<std::uint8_t>(headerOnes)));
    EXPECT_EQ(blocks.body.bytes, (Samples{0xFF, 0xFF, 0x00, 0x10}));
}

// --- status line and events ------------------------------------------------------------------

TEST(TapeSignal, SectionMessagesEachFollowedByEvents) {
    RecordingHost host;
    writeSignal(withBody({0x42}), "2000", host);
    const std::vector<std::string> expected = {
        "WAV header preparation", "*", "Space preparation",  "*", "Start pulse preparation", "*",
        "Header preparation",     "*", "Space preparation",  "*", "Start pulse preparation", "*",
        "Data body preparation",  "*", kProgress + "100.0%", "*", "Space preparation",       "*",
        "WAV header preparation", "*", "Completion",         "*",
    };
    EXPECT_EQ(host.log, expected);
    // The settings are read at the start and after every processEvents(), not per sample.
    EXPECT_EQ(host.waveReads, 1 + host.events);
}

TEST(TapeSignal, ProgressMessages) {
    const struct {
        const char* name;
        std::size_t bodyLength;
        std::vector<std::string> progress;  // empty: only first and last are checked
        std::string first, last;
        int count;
    } rows[] = {
        {"no body", 0, {}, "", "", 0},
        {"one byte", 1, {kProgress + "100.0%"}, "", "", 1},
        {"three bytes",
         3,
         {kProgress + "98.5%", kProgress + "99.2%", kProgress + "100.0%"},
         "",
         "",
         3},
        {"1,152 bytes in all", 1'024, {}, kProgress + "11.1%", kProgress + "100.0%", 1'024},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHost host;
        writeSignal(withBody(Samples(row.bodyLength, 0xA5)), "2000", host);
        std::vector<std::string> progress;
        for (const auto& text : host.statuses()) {
            if (text.starts_with(kProgress))
                progress.push_back(text);
        }
        EXPECT_EQ(static_cast<int>(progress.size()), row.count);
        if (!row.progress.empty()) {
            EXPECT_EQ(progress, row.progress);
        }
        if (!row.first.empty() && !progress.empty()) {
            EXPECT_EQ(progress.front(), row.first);
            EXPECT_EQ(progress.back(), row.last);
        }
        EXPECT_EQ(host.events, 10 + row.count);
    }
}

TEST(TapeSignal, VolumeChangedDuringTheBodyShowsInLaterBytesOnly) {
    const std::size_t changeAt = 3;  // before body byte 3
    RecordingHost host;
    host.parameters = square();
    host.onEvents = [&](RecordingHost& h) {
        if (h.progressMessages == static_cast<int>(changeAt) + 1 &&
            h.log.end()[-2].starts_with(kProgress))
            h.parameters.volume = "50";
    };
    const TapeState state = withBody({0x01, 0x80, 0xF0, 0x0F, 0x55, 0xAA});
    const Samples file = writeSignal(state, "2000", host);

    // Read back with the classes low/high/silence, which hold for both volumes.
    const Decoded d = decodeSquare(file, pulseLengths("2000").SamplesPerShortPulse);
    ASSERT_EQ(d.groups.size(), 2u);
    Block body;
    ASSERT_TRUE(readBlock(d.groups[1], 11'000, 20, body));
    EXPECT_EQ(body.bytes, withChecksum(bodyBytesOf(state), 0x00, 0x12));
    const std::size_t changeSample = d.groups[1][body.firstBytePulse + 9 * changeAt].start;
    const std::size_t groupEnd = d.groups[1].back().start + d.groups[1].back().length;
    for (std::size_t i = 44; i < file.size(); ++i) {
        const std::uint8_t s = file[i];
        if (s == 128)
            continue;
        if (i < changeSample || i >= groupEnd) {
            ASSERT_TRUE(s == 0 || s == 255) << "sample " << i << " is " << int{s};
        } else {
            ASSERT_TRUE(s == 64 || s == 192) << "sample " << i << " is " << int{s};
        }
    }
}

TEST(TapeSignal, ShapeChangedAtASectionAppliesFromThatSection) {
    // Sin while the header is written, Square from the second start run on: the second group
    // is the same as in an all-square file.
    RecordingHost host;
    host.onEvents = [](RecordingHost& h) {
        if (h.events == 5)  // the second "Space preparation"
            h.parameters = square();
    };
    RecordingHost squareHost;
    squareHost.parameters = square();
    const TapeState state = withBody({0x3C});
    const Samples mixed = writeSignal(state, "2000", host);
    const Samples allSquare = writeSignal(state, "2000", squareHost);
    ASSERT_EQ(mixed.size(), allSquare.size());
    const std::size_t intoGroupOne = 44 + 22'050 + 100;
    EXPECT_NE(firstBytes(mixed, intoGroupOne), firstBytes(allSquare, intoGroupOne));
    const Decoded d = decodeSquare(allSquare, pulseLengths("2000").SamplesPerShortPulse);
    const std::size_t groupTwo = d.groups.at(1).front().start;
    EXPECT_TRUE(std::equal(mixed.begin() + static_cast<std::ptrdiff_t>(groupTwo), mixed.end(),
                           allSquare.begin() + static_cast<std::ptrdiff_t>(groupTwo)));
}

// --- runs one after another ------------------------------------------------------------------

TEST(TapeSignal, SecondRunIsIdenticalAlthoughTheTemplateChanged) {
    WavHeaderTemplate headerTemplate;
    const TapeState state = withBody({0xC3, 0x00, 0x7F});
    RecordingHost host;
    const Samples first = writeSignal(state, "2000", host, headerTemplate);
    const WavHeaderTemplate afterFirst = headerTemplate;
    EXPECT_EQ(firstBytes(first, 44), Samples(afterFirst.bytes().begin(), afterFirst.bytes().end()));
    EXPECT_NE(afterFirst.bytes(), WavHeaderTemplate().bytes());
    const Samples second = writeSignal(state, "2000", host, headerTemplate);
    EXPECT_EQ(first, second);
    EXPECT_EQ(headerTemplate.bytes(), afterFirst.bytes());
}

// --- failures --------------------------------------------------------------------------------

// Stops the run with Interrupted at the n-th processEvents().
struct InterruptAt {
    int event;
    void operator()(RecordingHost& h) const {
        if (h.events == event)
            throw Interrupted();
    }
};

TEST(TapeSignal, InterruptedKeepsWhatWasWrittenWithTheOldSizes) {
    const TapeState state = withBody({0x11, 0x22, 0x33, 0x44, 0x55});
    RecordingHost plain;
    plain.parameters = square();
    WavHeaderTemplate completedOnce;
    const Samples full = writeSignal(state, "2000", plain, completedOnce);
    const Decoded d = decodeSquare(full, pulseLengths("2000").SamplesPerShortPulse);
    ASSERT_EQ(d.groups.size(), 2u);
    const std::size_t bodyStart = 11'000 + 20 + 21;
    const std::size_t groupOne = d.groups[0].front().start;
    const std::size_t groupTwo = d.groups[1].front().start;
    const std::size_t silenceTwo = groupTwo - 22'050;
    const std::size_t lastSilence = full.size() - 44'100;

    const struct {
        const char* name;
        int event;  // the n-th processEvents(): 1 to 7 after the first seven section messages,
                    // 8 to 12 before body bytes 0 to 4, 13 to 15 after the last three
        std::size_t length;
    } rows[] = {
        {"at the first message", 1, 0},
        {"before the first silence", 2, 44},
        {"before the first start run", 3, groupOne},
        {"before the second silence", 5, silenceTwo},
        {"before body byte 0", 8, d.groups[1][bodyStart].start},
        {"before body byte 3", 11, d.groups[1][bodyStart + 27].start},
        {"before the last silence", 13, lastSilence},
        {"before the header is rewritten", 14, full.size()},
    };
    for (const bool fresh : {true, false}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (fresh ? ", fresh template" : ", used template"));
            WavHeaderTemplate headerTemplate;
            if (!fresh)
                headerTemplate.patchSizes(1'000);
            const WavHeaderTemplate before = headerTemplate;
            RecordingHost host;
            host.parameters = square();
            host.onEvents = InterruptAt{row.event};
            MemorySink sink;
            EXPECT_THROW(writeTapeSignal(state, pulseLengths("2000"), headerTemplate, host, sink),
                         Interrupted);
            const Samples& partial = sink.bytes();
            ASSERT_EQ(partial.size(), row.length);
            EXPECT_EQ(headerTemplate.bytes(), before.bytes());
            if (row.length >= 44) {
                EXPECT_EQ(firstBytes(partial, 44),
                          Samples(before.bytes().begin(), before.bytes().end()));
                EXPECT_TRUE(std::equal(partial.begin() + 44, partial.end(), full.begin() + 44));
            }
        }
    }
}

TEST(TapeSignal, InterruptedAtCompletionLeavesAFinishedFile) {
    WavHeaderTemplate headerTemplate;
    RecordingHost host;
    host.onEvents = InterruptAt{10};
    MemorySink sink;
    EXPECT_THROW(writeTapeSignal(withBody({}), pulseLengths("2000"), headerTemplate, host, sink),
                 Interrupted);
    EXPECT_EQ(sink.bytes().size(), 341'951u);
    EXPECT_EQ(u32At(sink.bytes(), 40), 341'907u);
    EXPECT_EQ(firstBytes(sink.bytes(), 44),
              Samples(headerTemplate.bytes().begin(), headerTemplate.bytes().end()));
}

TEST(TapeSignal, ImageLongerThanTheImageStopsAtItsEnd) {
    // A HEX load can leave ImageLength beyond the image; a Size that counts those bytes too
    // sends the body up to the image's end.
    TapeState state = withBody(Samples(64'437, 0x5A), {"", "", "FD68", "", ""});
    state.ImageLength = 65'000;
    WavHeaderTemplate headerTemplate;
    headerTemplate.patchSizes(5'000);
    const WavHeaderTemplate before = headerTemplate;
    RecordingHost host;
    MemorySink sink;
    EXPECT_TONEMAK_ERROR(writeTapeSignal(state, pulseLengths("2000"), headerTemplate, host, sink),
                         9, "Subscript out of range");
    // Every byte up to index 64,564 was sent; the message for 64,565 was shown first.
    EXPECT_EQ(static_cast<std::int64_t>(sink.bytes().size()),
              signalLength(state, pulseLengths("2000")));
    EXPECT_EQ(host.progressMessages, 64'565 - 128 + 1);
    EXPECT_EQ(host.statuses().back(), kProgress + "99.3%");
    EXPECT_EQ(headerTemplate.bytes(), before.bytes());
    EXPECT_EQ(firstBytes(sink.bytes(), 44), Samples(before.bytes().begin(), before.bytes().end()));
}

// A sink that refuses to write the WAV header a second time.
class HeaderRewriteFails : public ByteSink {
  public:
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (offset == 0 && !memory.bytes().empty())
            throw Error(ErrorCode::DiskFull, "test", "x.wav");
        memory.writeAt(offset, bytes);
    }
    MemorySink memory;
};

TEST(TapeSignal, FailedHeaderRewriteLeavesTheTemplateAlone) {
    WavHeaderTemplate headerTemplate;
    const WavHeaderTemplate before = headerTemplate;
    RecordingHost host;
    HeaderRewriteFails sink;
    EXPECT_TONEMAK_ERROR(
        writeTapeSignal(withBody({}), pulseLengths("2000"), headerTemplate, host, sink), 61,
        "Disk full (test): x.wav");
    EXPECT_EQ(sink.memory.bytes().size(), 341'951u);
    EXPECT_EQ(u32At(sink.memory.bytes(), 40), 0u);
    EXPECT_EQ(headerTemplate.bytes(), before.bytes());
}

TEST(TapeSignal, AbsurdVolumeFailsAtTheFirstSampleThatNeedsIt) {
    // The volume text is read as a number only where a sample needs it: the header and the
    // first silence are written before the failure, and a signal without pulses never fails.
    RecordingHost host;
    host.parameters.volume = "1e400";
    MemorySink sink;
    WavHeaderTemplate headerTemplate;
    EXPECT_TONEMAK_ERROR(
        writeTapeSignal(withBody({}), pulseLengths("2000"), headerTemplate, host, sink), 6,
        "Overflow");
    EXPECT_EQ(sink.bytes().size(), 44u + 22'050u);
    EXPECT_EQ(writeSignal(withBody({}), "-2000", host).size(), 88'244u);
}

TEST(TapeSignal, OverflowFromW) {
    RecordingHost host;
    host.parameters.volume = "1e10";
    MemorySink sink;
    WavHeaderTemplate headerTemplate;
    EXPECT_TONEMAK_ERROR(
        writeTapeSignal(withBody({}), pulseLengths("2000"), headerTemplate, host, sink), 6,
        "Overflow");
    EXPECT_EQ(sink.bytes().size(), 44u + 22'050u + 1u);  // the first sample is 128 at any volume
}

// --- the length worked out beforehand --------------------------------------------------------

TEST(SignalLength, EqualsTheWrittenLength) {
    Samples mixed;
    for (int i = 0; i < 300; ++i) mixed.push_back(static_cast<std::uint8_t>(i * 37));
    const struct {
        const char* name;
        const char* baud;
        Samples body;
    } rows[] = {
        {"start-up", "2000", {}},
        {"1200 with a body", "1200", mixed},
        {"2205", "2205", mixed},
        {"3000 all ones", "3000", Samples(50, 0xFF)},
        {"negative", "-2000", mixed},
        {"whole samples", "2100", mixed},
        {"pulses under a sample", "1e6", mixed},
        {"slow", "300", Samples(3, 0x0F)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHost host;
        const TapeState state = withBody(row.body);
        EXPECT_EQ(signalLength(state, pulseLengths(row.baud)),
                  static_cast<std::int64_t>(writeSignal(state, row.baud, host).size()));
    }
}

TEST(SignalLength, OverflowBeyondThirtyTwoBits) {
    const TapeState state = withBody({});
    for (const char* baud : {"0.001", "0.1"}) {
        SCOPED_TRACE(baud);
        EXPECT_TONEMAK_ERROR(signalLength(state, pulseLengths(baud)), 6, "Overflow");
    }
    // 58,800 samples a short pulse: about two thousand million samples in all, which still fits.
    EXPECT_LT(signalLength(state, pulseLengths("0.25")), std::int64_t{2'147'483'647});
}

// --- the file --------------------------------------------------------------------------------

TEST(WavFile, StartUpFile) {
    TempDir dir;
    const std::string path = dir.file(".wav");
    writeFile(path, std::string(400'000, 'x'));  // replaced without asking
    TapeState state;
    WavHeaderTemplate headerTemplate;
    RecordingHost host;
    writeWavFile(state, HeaderFields{}, "2000", path, headerTemplate, host);
    const Samples file = readFile(path);
    EXPECT_EQ(file.size(), 341'951u);
    RecordingHost memoryHost;
    EXPECT_EQ(file, writeSignal(withBody({}), "2000", memoryHost));
    EXPECT_EQ(state.image, withBody({}).image);  // HED_SET stored the empty fields
    EXPECT_EQ(host.statuses().back(), "Completion");
}

TEST(WavFile, FailuresBeforeTheFileIsTouched) {
    const struct {
        const char* name;
        const char* baud;
        const char* type;
        int number;
        const char* message;
    } rows[] = {
        {"empty rate", "", "", 11, "Division by zero"},
        {"zero rate", "0", "", 11, "Division by zero"},
        {"letters", "abc", "", 11, "Division by zero"},
        {"rate too low for the file", "0.001", "", 6, "Overflow"},
        {"pulse length not finite", "1e-320", "", 6, "Overflow"},
        {"type above FF", "2000", "100", 6, "Overflow"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string existing = dir.file("GAME.wav");
        writeFile(existing, std::string("keep me"));
        const std::string absent = dir.file("NEW.wav");
        for (const std::string& path : {existing, absent}) {
            TapeState state;
            HeaderFields fields;
            fields.Type = row.type;
            WavHeaderTemplate headerTemplate;
            RecordingHost host;
            EXPECT_TONEMAK_ERROR(writeWavFile(state, fields, row.baud, path, headerTemplate, host),
                                 row.number, row.message);
            EXPECT_TRUE(host.log.empty());
        }
        EXPECT_EQ(readFile(existing), Samples({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
        EXPECT_FALSE(std::filesystem::exists(absent));
    }
}

TEST(WavFile, MissingFolder) {
    TempDir dir;
    TapeState state;
    WavHeaderTemplate headerTemplate;
    RecordingHost host;
    const std::string path = dir.file("gone/GAME.wav");
    EXPECT_TONEMAK_ERROR(writeWavFile(state, {}, "2000", path, headerTemplate, host), 76,
                         "Path not found");
    EXPECT_TRUE(host.log.empty());
}

TEST(WavFile, ImageLongerThanTheImageReplacesNothing) {
    TempDir dir;
    const std::string path = dir.file("BIG.mti");
    writeFile(path, std::string("an earlier signal"));
    TapeState state = withBody(Samples(64'437, 0x00));
    state.ImageLength = 70'000;
    const HeaderFields fields{"", "", "FFFF", "", ""};
    WavHeaderTemplate headerTemplate;
    RecordingHost host;
    EXPECT_TONEMAK_ERROR(writeWavFile(state, fields, "2000", path, headerTemplate, host), 9,
                         "Subscript out of range (nothing was changed)");
    EXPECT_EQ(readFile(path), bytesOf("an earlier signal"));
    EXPECT_EQ(testing::entriesOf(dir.path().string()), std::vector<std::string>{"BIG.mti"});
}

TEST(WavFile, InterruptedLeavesTheDestinationAsItWas) {
    TempDir dir;
    const std::string path = dir.file("GAME.wav");
    writeFile(path, std::string("an earlier signal"));
    TapeState state;
    WavHeaderTemplate headerTemplate;
    const WavHeaderTemplate before = headerTemplate;
    RecordingHost host;
    host.onEvents = InterruptAt{5};
    EXPECT_THROW(writeWavFile(state, {}, "2000", path, headerTemplate, host), Interrupted);
    EXPECT_EQ(readFile(path), bytesOf("an earlier signal"));
    EXPECT_EQ(testing::entriesOf(dir.path().string()), std::vector<std::string>{"GAME.wav"});
    EXPECT_EQ(headerTemplate.bytes(), before.bytes());
}

}  // namespace
}  // namespace tonemak

namespace tonemak {
namespace {

// --- the body block carries Size bytes -------------------------------------------------------

// A body of `loaded` bytes behind a header whose Size is `size`.
TapeState withSize(std::size_t loaded, std::int64_t size) {
    Samples body(loaded);
    for (std::size_t i = 0; i < loaded; ++i) body[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return withBody(body, {"01", "GAME", hexFixed(size, 4), "1200", "1200"});
}

TEST(BodyBlock, CarriesTheBytesThatSizeCounts) {
    const struct {
        const char* name;
        std::size_t loaded;
        std::int64_t size;
    } rows[] = {
        {"as many as loaded", 40, 40},       {"one extra byte after the body", 41, 40},
        {"1,919 extra bytes", 1'959, 40},    {"Size edited below the body", 200, 3},
        {"Size 0 of a loaded body", 200, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TapeState state = withSize(row.loaded, row.size);
        RecordingHost host;
        host.parameters = square();
        const Samples file = writeSignal(state, "2000", host);
        const Blocks blocks = readBlocks(file, "2000");
        const Samples sent = firstBytes(bodyBytesOf(state), static_cast<std::size_t>(row.size));
        int ones = 0;
        for (std::uint8_t byte : sent) ones += std::popcount(byte);
        EXPECT_EQ(blocks.body.bytes, withChecksum(sent, static_cast<std::uint8_t>(ones / 256),
                                                  static_cast<std::uint8_t>(ones % 256)));
        EXPECT_EQ(host.progressMessages, row.size);
        if (row.size > 0) {
            EXPECT_EQ(host.statuses()[host.statuses().size() - 4], kProgress + "100.0%");
        }
        EXPECT_EQ(static_cast<std::int64_t>(file.size()),
                  signalLength(state, pulseLengths("2000")));
        // The same signal as an image that holds nothing after the body.
        RecordingHost exactHost;
        exactHost.parameters = square();
        EXPECT_EQ(file, writeSignal(withSize(static_cast<std::size_t>(row.size), row.size), "2000",
                                    exactHost));
    }
}

TEST(BodyBlock, ProgressRunsOverTheBytesSent) {
    // 1,024 bytes sent of 2,000 loaded: the first message is 128 / 1,151, the last 100.0%.
    const TapeState state = withSize(2'000, 1'024);
    RecordingHost host;
    writeSignal(state, "2000", host);
    EXPECT_EQ(host.progressMessages, 1'024);
    const std::vector<std::string> texts = host.statuses();
    EXPECT_EQ(texts[7], kProgress + "11.1%");
    EXPECT_EQ(texts[texts.size() - 4], kProgress + "100.0%");
}

TEST(BodyBlock, ASizeBeyondTheBodyFailsBeforeTheOutputIsTouched) {
    const struct {
        const char* name;
        std::size_t loaded;
        std::int64_t size;
        bool headerOnly;
        const char* message;
    } rows[] = {
        {"a truncated file", 200, 0x05DC, false,
         "Invalid property value (the header's Size 05DC is more than the 200 body bytes loaded)"},
        {"one byte short", 39, 40, false,
         "Invalid property value (the header's Size 0028 is more than the 39 body bytes loaded)"},
        {"one byte", 1, 2, false,
         "Invalid property value (the header's Size 0002 is more than the 1 body byte loaded)"},
        {"a header on its own", 0, 0x1000, true,
         "Invalid property value (the header's Size 1000 is more than the 0 body bytes loaded)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TapeState state = withSize(row.loaded, row.size);
        if (row.headerOnly)
            state.ImageLength = 0;  // a 128-byte .dat dropped first leaves no body
        const HeaderFields fields{"01", "GAME", hexFixed(row.size, 4), "1200", "1200"};
        EXPECT_TONEMAK_ERROR(signalLength(state, pulseLengths("2000")), 380, row.message);
        RecordingHost memoryHost;
        MemorySink sink;
        WavHeaderTemplate unused;
        EXPECT_TONEMAK_ERROR(writeTapeSignal(state, pulseLengths("2000"), unused, memoryHost, sink),
                             380, row.message);
        EXPECT_TRUE(sink.bytes().empty());

        TempDir dir;
        const std::string path = dir.file("GAME.wav");
        writeFile(path, std::string("an earlier signal"));
        WavHeaderTemplate headerTemplate;
        RecordingHost host;
        EXPECT_TONEMAK_ERROR(writeWavFile(state, fields, "2000", path, headerTemplate, host), 380,
                             row.message);
        EXPECT_TRUE(host.log.empty());
        EXPECT_EQ(readFile(path), bytesOf("an earlier signal"));
        EXPECT_EQ(testing::entriesOf(dir.path().string()), std::vector<std::string>{"GAME.wav"});
    }
}

// --- block copies ----------------------------------------------------------------------------

Samples writeWithCopies(const TapeState& state, const char* baud, SignalHost& host) {
    MemorySink sink;
    WavHeaderTemplate headerTemplate;
    SignalOptions options;
    options.copies = true;
    writeTapeSignal(state, pulseLengths(baud), headerTemplate, host, sink, options);
    return sink.bytes();
}

std::vector<bool> kinds(const std::vector<Pulse>& pulses, std::size_t from, std::size_t to) {
    std::vector<bool> k;
    for (std::size_t i = from; i < to; ++i) k.push_back(pulses[i].isLong);
    return k;
}

TEST(BlockCopies, EachBlockFollowedByItsCopy) {
    const TapeState state = withBody({0x81, 0x00, 0xFF, 0x3C});
    RecordingHost plainHost, copyHost;
    plainHost.parameters = square();
    copyHost.parameters = square();
    const Decoded plain = decodeSquare(writeSignal(state, "2000", plainHost),
                                       pulseLengths("2000").SamplesPerShortPulse);
    const Samples copied = writeWithCopies(state, "2000", copyHost);
    const Decoded withCopies = decodeSquare(copied, pulseLengths("2000").SamplesPerShortPulse);
    ASSERT_EQ(withCopies.silences, (std::vector<std::size_t>{22'050, 22'050, 44'100}));
    ASSERT_EQ(withCopies.groups.size(), 2u);
    const std::size_t leads[] = {22'000 + 40 + 41, 11'000 + 20 + 21};
    for (std::size_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(g == 0 ? "header" : "body");
        const std::vector<Pulse>& one = plain.groups[g];
        const std::vector<Pulse>& two = withCopies.groups[g];
        const std::size_t block = one.size() - leads[g];  // bytes, checksum, closing long pulse
        ASSERT_EQ(two.size(), one.size() + 256 + block);
        // The original as before, then 256 short pulses, then the block again to its long pulse.
        EXPECT_EQ(kinds(two, 0, one.size()), kinds(one, 0, one.size()));
        EXPECT_EQ(kinds(two, one.size(), one.size() + 256), std::vector<bool>(256, false));
        EXPECT_EQ(kinds(two, one.size() + 256, two.size()), kinds(one, leads[g], one.size()));
    }
    // The body's progress runs once more for the copy.
    EXPECT_EQ(copyHost.progressMessages, 2 * plainHost.progressMessages);
}

TEST(BlockCopies, ExactLengths) {
    SignalOptions copies;
    copies.copies = true;
    const struct {
        const char* name;
        Samples body;
        const char* baud;
        std::int64_t length;
    } rows[] = {
        // The header's copy adds 1,284 short and 143 long pulses (the gap, 128 bytes with their
        // ten one bits, the checksum 00 0A and the closing pulse), the empty body's 272 short and
        // 3 long: 13,582.8 samples at 2000 baud, exactly 22,638 at 1200.
        {"start-up", {}, "2000", 355'534},
        {"start-up at 1200", {}, "1200", 533'727},
        {"four bytes", {0x81, 0x00, 0xFF, 0x3C}, "2000", 356'401},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TapeState state = withBody(row.body);
        RecordingHost host;
        const Samples file = writeWithCopies(state, row.baud, host);
        EXPECT_EQ(static_cast<std::int64_t>(file.size()), row.length);
        EXPECT_EQ(signalLength(state, pulseLengths(row.baud), copies), row.length);
        EXPECT_EQ(u32At(file, 40), static_cast<std::uint32_t>(row.length - 44));
        // Off by default: the default signal is the one without copies.
        EXPECT_LT(signalLength(state, pulseLengths(row.baud)), row.length);
    }
}

// --- errors that name what they concern ------------------------------------------------------

TEST(FieldErrors, NameTheFieldAndItsText) {
    const struct {
        const char* name;
        std::function<void()> run;
        int number;
        const char* description;
    } rows[] = {
        {"letters for a baud rate", [] { pulseLengths("abc"); }, 11,
         "Division by zero (the baud rate \"abc\" reads as 0)"},
        {"an empty baud rate", [] { pulseLengths(""); }, 11,
         "Division by zero (the baud rate \"\" reads as 0)"},
        {"a baud rate of 0", [] { pulseLengths(" 0 "); }, 11,
         "Division by zero (the baud rate \" 0 \" reads as 0)"},
        {"a baud rate without a pulse length", [] { pulseLengths("1e-320"); }, 6,
         "Overflow (the baud rate \"1e-320\" gives no pulse length)"},
        {"a Type above FF",
         [] {
             TapeImage image;
             HED_SET({"100", "", "", "", ""}, image);
         },
         6, "Overflow (the Type \"100\" is above FF)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.run();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), row.number);
            EXPECT_EQ(e.description(), row.description);
        }
    }
}

}  // namespace
}  // namespace tonemak
