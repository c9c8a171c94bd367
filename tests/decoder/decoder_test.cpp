#include "decoder/tape_decoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <bit>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "decoder/recording.h"
#include "decoder/verify.h"
#include "signal/baud_rate.h"
#include "support/test_signals.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using testing::Audio;
using testing::imageBytes;
using testing::makeProgram;
using testing::SignalSettings;

RecordingReport decodeAudio(const Audio& audio, ReadTiming timing = {}) {
    RecordingDecoder decoder(audio.rate, 1, timing);
    // Pieces of an odd size, so that nothing depends on where one ends.
    const std::span<const float> all(audio.samples);
    for (std::size_t at = 0; at < all.size(); at += 4'099)
        decoder.feed(all.subspan(at, std::min<std::size_t>(4'099, all.size() - at)));
    return decoder.finish();
}

// The one program of the recording, read cleanly, is exactly the image.
void expectExactly(const RecordingReport& report, const TapeState& state,
                   BlockStatus status = BlockStatus::Clean) {
    ASSERT_EQ(report.programs.size(), 1u) << report.progressText;
    const DecodedProgram& program = report.programs[0];
    EXPECT_EQ(program.header.status, status) << programReport(program);
    EXPECT_EQ(program.body.status, status) << programReport(program);
    EXPECT_EQ(program.image, imageBytes(state)) << programReport(program);
}

// --- every signal the writer makes -------------------------------------------------------------

struct WriterRow {
    const char* name;
    SignalSettings settings;
    bool highCompress = false;
    std::size_t body = 48;
};

void PrintTo(const WriterRow& row, std::ostream* out) {
    *out << row.name;
}

class WriterSignal : public ::testing::TestWithParam<WriterRow> {};

TEST_P(WriterSignal, DecodesToExactlyItsImage) {
    const WriterRow& row = GetParam();
    SignalSettings settings = row.settings;
    if (row.highCompress)
        settings.baud = highCompressBaudText(settings.baud);
    const TapeState state = makeProgram(row.body, 7);
    // The WAV file as the writer makes it, read through libsndfile.
    const RecordingReport report =
        decodeRecordingBytes(testing::writerWav(state, settings), nullptr);
    expectExactly(report, state);
    EXPECT_NEAR(report.programs[0].baudRate, std::stod(settings.baud),
                std::stod(settings.baud) * 0.01);
    EXPECT_EQ(report.programs[0].header.copiesRead, settings.copies ? 2 : 1);
    EXPECT_EQ(report.programs[0].body.copiesRead, settings.copies ? 2 : 1);
}

SignalSettings sinAt(const char* baud, const char* volume = "100", const char* cut = "100") {
    return {WaveShape::Sin, volume, cut, baud};
}
SignalSettings squareAt(const char* baud, const char* volume = "100", const char* cut = "100") {
    return {WaveShape::Square, volume, cut, baud};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WriterSignal,
    ::testing::Values(
        WriterRow{"Sin600", sinAt("600")}, WriterRow{"Sin1200", sinAt("1200")},
        WriterRow{"Sin2000", sinAt("2000")}, WriterRow{"Sin2400", sinAt("2400")},
        WriterRow{"Sin3000", sinAt("3000")}, WriterRow{"Square600", squareAt("600")},
        WriterRow{"Square1200", squareAt("1200")}, WriterRow{"Square2000", squareAt("2000")},
        WriterRow{"Square3000", squareAt("3000")}, WriterRow{"SinVolume10", sinAt("2000", "10")},
        WriterRow{"SinVolume10At3000", sinAt("3000", "10")},
        WriterRow{"SquareVolume10", squareAt("2000", "10")},
        WriterRow{"SinVolume300", sinAt("2000", "300")},
        WriterRow{"SinVolume300At3000", sinAt("3000", "300")},
        WriterRow{"SquareVolume300", squareAt("1200", "300")},
        WriterRow{"SinCut10", sinAt("2000", "100", "10")},
        WriterRow{"SinCut50At600", sinAt("600", "100", "50")},
        WriterRow{"SinCut50Volume300", sinAt("3000", "300", "50")},
        WriterRow{"SquareCut20", squareAt("2000", "100", "20")},
        WriterRow{"SinVolume10Cut10", sinAt("1200", "10", "10")},
        WriterRow{"HighCompress600", sinAt("600"), true},
        WriterRow{"HighCompress1200", sinAt("1200"), true},
        WriterRow{"HighCompress2000", sinAt("2000"), true},
        WriterRow{"HighCompress2400Square", squareAt("2400"), true},
        WriterRow{"HighCompress3000", sinAt("3000"), true},
        WriterRow{"EmptyBody", sinAt("2000"), false, 0},
        WriterRow{"FullBody", sinAt("3000"), false, 64'437},
        WriterRow{"BiggerBody", squareAt("1200"), false, 4'096},
        WriterRow{"CopiesSin1200", {WaveShape::Sin, "100", "100", "1200", true}},
        WriterRow{"CopiesSquare3000", {WaveShape::Square, "50", "100", "3000", true}}),
    [](const auto& row) { return std::string(row.param.name); });

// --- what happens to a signal on its way -----------------------------------------------------

using Degrade = std::function<Audio(const Audio&)>;

struct Degradation {
    std::string name;
    Degrade apply;
};

const std::vector<Degradation>& degradations() {
    using namespace testing;
    static const std::vector<Degradation> rows = {
        {"GainMinus30dB", [](const Audio& a) { return gain(a, -30); }},
        {"GainPlus6dBClipped", [](const Audio& a) { return gain(a, 6); }},
        {"Inverted", [](const Audio& a) { return invert(a); }},
        {"DcOffsetPlus20", [](const Audio& a) { return dcOffset(a, 0.2); }},
        {"DcOffsetMinus20", [](const Audio& a) { return dcOffset(a, -0.2); }},
        {"Noise10dB", [](const Audio& a) { return whiteNoise(a, 10, 1); }},
        {"LowPass3kHz", [](const Audio& a) { return lowPass(a, 3'000); }},
        {"HighPass300Hz", [](const Audio& a) { return highPass(a, 300); }},
        {"Via44100", [](const Audio& a) { return resample(resample(a, 44'100), a.rate); }},
        {"Via48000", [](const Audio& a) { return resample(resample(a, 48'000), a.rate); }},
        {"At44100", [](const Audio& a) { return resample(a, 44'100); }},
        {"At48000", [](const Audio& a) { return resample(a, 48'000); }},
        {"Fast8Percent", [](const Audio& a) { return speed(a, 1.08); }},
        {"Slow8Percent", [](const Audio& a) { return speed(a, 0.92); }},
        {"Wow2Percent", [](const Audio& a) { return wow(a, 0.02, 0.5); }},
        {"Int16", [](const Audio& a) { return a; }},  // the samples go in at 16 bits, see below
    };
    return rows;
}

// The writer's signal of a small program, made once for all rows.
struct BaseSignal {
    const char* name;
    SignalSettings settings;
    std::size_t body;
};

const BaseSignal kBases[] = {
    {"Sin2000", {WaveShape::Sin, "100", "100", "2000"}, 32},
    {"Square1200", {WaveShape::Square, "100", "100", "1200"}, 32},
    {"Sin3000", {WaveShape::Sin, "100", "100", "3000"}, 32},
    {"Sin600", {WaveShape::Sin, "100", "100", "600"}, 16},
};

struct DegradedRow {
    std::string name;
    const BaseSignal* base;
    std::vector<const Degradation*> steps;
};

RecordingReport decodeDegraded(const DegradedRow& row, const TapeState& state) {
    Audio audio = testing::wavSamples(testing::writerWav(state, row.base->settings));
    bool int16 = false;
    for (const Degradation* step : row.steps) {
        audio = step->apply(audio);
        int16 = int16 || step->name == "Int16";
    }
    if (!int16)
        return decodeAudio(audio);
    RecordingDecoder decoder(audio.rate, 1);
    const std::vector<std::int16_t> samples = testing::toInt16(audio);
    decoder.feed(std::span<const std::int16_t>(samples));
    return decoder.finish();
}

void PrintTo(const DegradedRow& row, std::ostream* out) {
    *out << row.name;
}

class DegradedSignal : public ::testing::TestWithParam<DegradedRow> {};

TEST_P(DegradedSignal, StillDecodesExactly) {
    const DegradedRow& row = GetParam();
    const TapeState state = makeProgram(row.base->body, 11);
    expectExactly(decodeDegraded(row, state), state);
}

// Each degradation alone, on every base signal.
std::vector<DegradedRow> singleRows() {
    std::vector<DegradedRow> rows;
    for (const BaseSignal& base : kBases) {
        for (const Degradation& d : degradations())
            rows.push_back({std::string(base.name) + "_" + d.name, &base, {&d}});
    }
    return rows;
}

// Every pair of degradations, one after the other, on the writer's initial settings and on
// the fastest rate.
std::vector<DegradedRow> pairRows() {
    std::vector<DegradedRow> rows;
    const auto& all = degradations();
    for (const BaseSignal* base : {&kBases[0], &kBases[2]}) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                // At 3000 baud a short pulse is a tone of 4.5 kHz: a 3 kHz low-pass leaves it
                // a third of the long pulses' level, and hiss of 10 dB on top of that is more
                // than the edges can be read through.
                if (base == &kBases[2] && all[i].name == "Noise10dB" &&
                    all[j].name == "LowPass3kHz")
                    continue;
                rows.push_back({std::string(base->name) + "_" + all[i].name + "_" + all[j].name,
                                base,
                                {&all[i], &all[j]}});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Alone, DegradedSignal, ::testing::ValuesIn(singleRows()),
                         [](const auto& row) { return row.param.name; });
INSTANTIATE_TEST_SUITE_P(InPairs, DegradedSignal, ::testing::ValuesIn(pairRows()),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace tonemak

namespace tonemak {
namespace {

using testing::BlockTimes;
using testing::Damage;
using testing::tapeWithCopies;

// --- copies --------------------------------------------------------------------------------

// A drop-out of 20 ms in one copy of one block, at a fraction of the way through that copy.
struct DropOutRow {
    const char* name;
    bool body;
    int copy;
    double fraction;
};

void PrintTo(const DropOutRow& row, std::ostream* out) {
    *out << row.name;
}

class DropOut : public ::testing::TestWithParam<DropOutRow> {};

TEST_P(DropOut, InOneCopyStillDecodes) {
    const DropOutRow& row = GetParam();
    const TapeState state = makeProgram(96, 21);
    // The writer's signal with copies; the test's own tape of the same layout tells where its
    // blocks lie.
    std::vector<BlockTimes> times;
    tapeWithCopies({state}, 2000, true, {}, &times);
    const Audio clean = testing::wavSamples(
        testing::writerWav(state, {WaveShape::Sin, "100", "100", "2000", true}));
    {
        const RecordingReport whole = decodeAudio(clean);
        ASSERT_EQ(whole.programs.size(), 1u);
        ASSERT_NEAR(whole.programs[0].header.startSeconds, times[0].headerStart[0], 0.001);
        ASSERT_NEAR(whole.programs[0].body.startSeconds, times[0].bodyStart[0], 0.001);
        ASSERT_EQ(whole.programs[0].body.copiesRead, 2);
    }
    const double start = row.body ? times[0].bodyStart[row.copy] : times[0].headerStart[row.copy];
    const double end = row.body ? times[0].bodyEnd[row.copy] : times[0].headerEnd[row.copy];
    const double at = start + row.fraction * (end - start - 0.020);
    const RecordingReport report = decodeAudio(testing::dropOut(clean, at, 0.020));

    ASSERT_EQ(report.programs.size(), 1u) << report.progressText;
    const DecodedProgram& program = report.programs[0];
    EXPECT_EQ(program.image, imageBytes(state)) << programReport(program);
    const BlockReport& hit = row.body ? program.body : program.header;
    const BlockReport& other = row.body ? program.header : program.body;
    EXPECT_EQ(hit.status, row.copy == 0 ? BlockStatus::FromCopy : BlockStatus::Clean)
        << programReport(program);
    EXPECT_EQ(other.status, BlockStatus::Clean) << programReport(program);
    if (row.copy == 0) {
        EXPECT_EQ(hit.copiesRead, 2) << programReport(program);
        // Where the first copy broke off: within the drop-out, or at the byte it spoilt.
        ASSERT_EQ(hit.failedAtSeconds.size(), 1u);
        EXPECT_NEAR(hit.failedAtSeconds[0], at + 0.010, 0.020) << programReport(program);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, DropOut,
                         ::testing::Values(DropOutRow{"HeaderFirstCopyStart", false, 0, 0.0},
                                           DropOutRow{"HeaderFirstCopyMiddle", false, 0, 0.5},
                                           DropOutRow{"HeaderFirstCopyEnd", false, 0, 1.0},
                                           DropOutRow{"HeaderSecondCopyStart", false, 1, 0.0},
                                           DropOutRow{"HeaderSecondCopyMiddle", false, 1, 0.4},
                                           DropOutRow{"HeaderSecondCopyEnd", false, 1, 1.0},
                                           DropOutRow{"BodyFirstCopyStart", true, 0, 0.0},
                                           DropOutRow{"BodyFirstCopyMiddle", true, 0, 0.6},
                                           DropOutRow{"BodyFirstCopyEnd", true, 0, 1.0},
                                           DropOutRow{"BodySecondCopyStart", true, 1, 0.0},
                                           DropOutRow{"BodySecondCopyMiddle", true, 1, 0.3},
                                           DropOutRow{"BodySecondCopyEnd", true, 1, 1.0}),
                         [](const auto& row) { return std::string(row.param.name); });

// What the decoder makes of a block from the state of its two copies.
struct CopiesRow {
    const char* name;
    std::vector<Damage> damage;
    BlockStatus body;
    bool copiesDiffer;
};

void PrintTo(const CopiesRow& row, std::ostream* out) {
    *out << row.name;
}

class Copies : public ::testing::TestWithParam<CopiesRow> {};

TEST_P(Copies, DecideTheBlock) {
    const CopiesRow& row = GetParam();
    const TapeState state = makeProgram(64, 5);
    std::vector<Damage> damage = row.damage;
    for (Damage& d : damage) {
        if (d.value == 256) {
            const std::uint8_t original = state.image.at(128 + static_cast<std::int64_t>(d.byte));
            d.value = std::rotl(original, 1);
            ASSERT_NE(d.value, original);
        }
    }
    std::vector<BlockTimes> times;
    const RecordingReport report = decodeAudio(tapeWithCopies({state}, 1200, true, damage, &times));
    ASSERT_EQ(report.programs.size(), 1u) << report.progressText;
    const DecodedProgram& program = report.programs[0];
    EXPECT_EQ(program.header.status, BlockStatus::Clean) << programReport(program);
    EXPECT_EQ(program.body.status, row.body) << programReport(program);
    EXPECT_EQ(program.body.copiesDiffer, row.copiesDiffer) << programReport(program);
    EXPECT_EQ(program.body.copiesRead, 2);
    if (row.body != BlockStatus::Failed) {
        EXPECT_EQ(program.image, imageBytes(state)) << programReport(program);
    } else {
        EXPECT_FALSE(program.ok());
    }
    // A copy that failed is placed at its spoilt byte: 64 + 2 bytes of at most 18 short
    // pulses each make a copy, so the place lies within that copy.
    for (std::size_t i = 0; i < program.body.failedAtSeconds.size(); ++i) {
        EXPECT_GE(program.body.failedAtSeconds[i], times[0].bodyStart[i]);
        EXPECT_LT(program.body.failedAtSeconds[i], times[0].bodyEnd[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, Copies,
    ::testing::Values(CopiesRow{"BothSound", {}, BlockStatus::Clean, false},
                      CopiesRow{"FirstSpoilt", {{0, true, 0, 10}}, BlockStatus::FromCopy, false},
                      CopiesRow{"SecondSpoilt", {{0, true, 1, 10}}, BlockStatus::Clean, false},
                      CopiesRow{"EachSpoiltElsewhere",
                                {{0, true, 0, 10}, {0, true, 1, 40}},
                                BlockStatus::Merged,
                                false},
                      CopiesRow{"EachSpoiltManyPlaces",
                                {{0, true, 0, 3},
                                 {0, true, 1, 7},
                                 {0, true, 0, 30},
                                 {0, true, 1, 50},
                                 {0, true, 0, 65}},
                                BlockStatus::Merged,
                                false},
                      CopiesRow{"BothSpoiltAlike",
                                {{0, true, 0, 20}, {0, true, 1, 20}},
                                BlockStatus::Failed,
                                false},
                      // Bit errors that cancel: the second copy carries, for one byte, that byte
                      // turned by one place (as many one bits); the first copy is taken.
                      CopiesRow{"BothPassButDiffer",
                                {{.body = true, .copy = 1, .byte = 2, .value = 256}},
                                BlockStatus::Clean,
                                true}),
    [](const auto& row) { return std::string(row.param.name); });

// The layout of the machines' own recorders: a long pulse before the first byte of each block
// and of each copy. Headers whose Type has its top bit set, or not, and copies spoilt in either.
struct MachineLayoutRow {
    const char* name;
    std::uint8_t type;
    std::vector<Damage> damage;
    BlockStatus body;
};

void PrintTo(const MachineLayoutRow& row, std::ostream* out) {
    *out << row.name;
}

class MachineLayout : public ::testing::TestWithParam<MachineLayoutRow> {};

TEST_P(MachineLayout, ReadsAsTheWritersOwn) {
    const MachineLayoutRow& row = GetParam();
    TapeState state = makeProgram(48, 23);
    state.image.set(0, row.type);
    testing::TapeLayout layout;
    layout.machineLong = true;
    const RecordingReport report =
        decodeAudio(tapeWithCopies({state}, 1200, true, row.damage, nullptr, layout));
    ASSERT_EQ(report.programs.size(), 1u) << report.progressText;
    const DecodedProgram& program = report.programs[0];
    EXPECT_EQ(program.header.status, BlockStatus::Clean) << programReport(program);
    EXPECT_EQ(program.body.status, row.body) << programReport(program);
    EXPECT_EQ(program.image, imageBytes(state)) << programReport(program);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, MachineLayout,
    ::testing::Values(
        MachineLayoutRow{"Type01", 0x01, {}, BlockStatus::Clean},
        MachineLayoutRow{"TypeFF", 0xFF, {}, BlockStatus::Clean},
        MachineLayoutRow{"FirstCopySpoilt", 0x05, {{0, true, 0, 3}}, BlockStatus::FromCopy},
        MachineLayoutRow{
            "BothSpoiltElsewhere", 0x82, {{0, true, 0, 3}, {0, true, 1, 30}}, BlockStatus::Merged}),
    [](const auto& row) { return std::string(row.param.name); });

// --- many programs, files, channels ----------------------------------------------------------

TEST(Recording, ManyProgramsComeOutInTapeOrder) {
    const std::vector<TapeState> programs = {
        makeProgram(16, 1, "FIRST"), makeProgram(0, 2, "SECOND"), makeProgram(40, 3, "THIRD")};
    const RecordingReport report = decodeAudio(tapeWithCopies(programs, 1500, false));
    ASSERT_EQ(report.programs.size(), 3u) << report.progressText;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        EXPECT_TRUE(report.programs[i].ok()) << programReport(report.programs[i]);
        EXPECT_EQ(report.programs[i].image, imageBytes(programs[i]));
        EXPECT_EQ(report.programs[i].header.copiesRead, 1);
    }
    EXPECT_EQ(decodedName(report.programs[1]), "SECOND");
}

// The Name in the report as the machine shows it: its own lowercase codes as letters, its
// symbols as theirs, a control code by its number, nothing after the carriage return.
TEST(Recording, ReportNamesInTheMachinesCharacters) {
    const struct {
        std::vector<std::uint8_t> name;
        const char* shown;
    } rows[] = {
        {{0x4D, 0xB7, 0xB7, 0xB0, 0xB8, 0xA1, 0xB0, 0x9C, 0x92, 0x9D, 0x20, 0xAB, 0x34, 0x0D},
         "Moonlander v4"},
        {{'A', 0x07, '\\', 0xC0, 0xFB, 0x0D, 'Z'}, "A\\x07\\\\}\u00A3"},
        {{'S', 'I', 'X', 'T', 'E', 'E', 'N', ' ', 'C', 'H', 'A', 'R', 'S', ' ', '1', '6', 'X'},
         "SIXTEEN CHARS 16"},
    };
    for (const auto& row : rows) {
        DecodedProgram program;
        program.image.assign(128, 0x20);
        std::copy(row.name.begin(), row.name.end(), program.image.begin() + 1);
        EXPECT_EQ(decodedName(program), row.shown);
    }
}

TEST(Recording, ProgramReportAndSummary) {
    const TapeState state = makeProgram(0x40, 5, "GAME");
    const RecordingReport report =
        decodeAudio(tapeWithCopies({state}, 1200, true, {{0, true, 0, 10}}));
    ASSERT_EQ(report.programs.size(), 1u);
    const std::string text = programReport(report.programs[0]);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "GAME: type 01, size 0040, load 1200, exec 1200, 1200 baud");
    EXPECT_NE(text.find("  header: clean at "), std::string::npos) << text;
    EXPECT_NE(text.find("  body: from copy at "), std::string::npos) << text;
    EXPECT_NE(text.find("(first copy failed at "), std::string::npos) << text;
    EXPECT_EQ(programSummary(report.programs[0]), "GAME (1200 baud): header clean, body from copy");
}

// Sound files through libsndfile, in the encodings and rates recordings come in.
struct FileRow {
    const char* name;
    int format;
    double rate;
    const char* baud;
};

void PrintTo(const FileRow& row, std::ostream* out) {
    *out << row.name;
}

class SoundFileFormat : public ::testing::TestWithParam<FileRow> {};

TEST_P(SoundFileFormat, Decodes) {
    const FileRow& row = GetParam();
    const TapeState state = makeProgram(24, 9);
    Audio audio =
        testing::wavSamples(testing::writerWav(state, {WaveShape::Sin, "100", "100", row.baud}));
    audio = testing::gain(audio, -3);
    if (row.rate != audio.rate)
        audio = testing::resample(audio, row.rate);
    const std::vector<std::uint8_t> file = testing::soundFile(audio, row.format);
    const RecordingReport report = decodeRecordingBytes(file, nullptr);
    expectExactly(report, state);
    EXPECT_EQ(report.sampleRate, row.rate);
    EXPECT_EQ(report.channels, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SoundFileFormat,
    ::testing::Values(FileRow{"Wav8Bit8kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8'000, "600"},
                      FileRow{"Wav16Bit44k", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44'100, "2000"},
                      FileRow{"Wav24Bit48k", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48'000, "3000"},
                      FileRow{"Wav32Bit96k", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 96'000, "1200"},
                      FileRow{"WavFloat192k", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 192'000, "2400"},
                      FileRow{"Flac16Bit44k", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44'100, "1200"},
                      FileRow{"Flac24Bit48k", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48'000, "3000"}),
    [](const auto& row) { return std::string(row.param.name); });

// Two channels: the one that decodes, or else the cleaner one.
struct StereoRow {
    const char* name;
    std::function<Audio(const Audio&)> left;
    std::function<Audio(const Audio&)> right;
    int channelUsed;
};

void PrintTo(const StereoRow& row, std::ostream* out) {
    *out << row.name;
}

class Stereo : public ::testing::TestWithParam<StereoRow> {};

TEST_P(Stereo, TakesTheChannelThatReadsBest) {
    const StereoRow& row = GetParam();
    const TapeState state = makeProgram(24, 13);
    const Audio audio = testing::wavSamples(testing::writerWav(state, {}));
    const Audio left = row.left(audio);
    const Audio right = row.right(audio);
    const RecordingReport report = decodeRecordingBytes(
        testing::soundFile(left, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, &right), nullptr);
    expectExactly(report, state);
    EXPECT_EQ(report.channels, 2);
    EXPECT_EQ(report.channelUsed, row.channelUsed);
}

Audio silent(const Audio& audio) {
    return testing::gain(audio, -200);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, Stereo,
    ::testing::Values(StereoRow{"LeftOnly", [](const Audio& a) { return a; }, silent, 0},
                      StereoRow{"RightOnly", silent, [](const Audio& a) { return a; }, 1},
                      StereoRow{"LeftCutOff",
                                [](const Audio& a) { return testing::dropOut(a, 8.5, 0.5); },
                                [](const Audio& a) { return testing::whiteNoise(a, 20, 3); }, 1},
                      StereoRow{"RightHissier",
                                [](const Audio& a) { return testing::whiteNoise(a, 30, 4); },
                                [](const Audio& a) { return testing::whiteNoise(a, 12, 5); }, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// A drop-out in each channel, in another program: each program comes from the channel that
// holds it whole.
TEST(StereoPrograms, EachFromTheChannelThatReadsIt) {
    const std::vector<TapeState> programs = {makeProgram(20, 1, "ONE"), makeProgram(20, 2, "TWO")};
    std::vector<BlockTimes> times;
    const Audio tape = tapeWithCopies(programs, 1500, false, {}, &times);
    const Audio left = testing::dropOut(tape, times[1].bodyStart[0] + 0.05, 0.02);
    const Audio right = testing::dropOut(tape, times[0].headerStart[0] + 0.05, 0.02);
    const RecordingReport report = decodeRecordingBytes(
        testing::soundFile(left, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, &right), nullptr);
    ASSERT_EQ(report.programs.size(), 2u) << report.progressText;
    EXPECT_EQ(report.readablePrograms(), 2u);
    EXPECT_EQ(report.programs[0].image, imageBytes(programs[0]));
    EXPECT_EQ(report.programs[0].channel, 0);
    EXPECT_EQ(report.programs[1].image, imageBytes(programs[1]));
    EXPECT_EQ(report.programs[1].channel, 1);
}

// --- a machine's timing ------------------------------------------------------------------

struct TimingRow {
    const char* name;
    const char* baud;
    double delayMicroseconds;
    bool loads;
};

void PrintTo(const TimingRow& row, std::ostream* out) {
    *out << row.name;
}

class MachineTiming : public ::testing::TestWithParam<TimingRow> {};

TEST_P(MachineTiming, ReadsWhatTheMonitorWould) {
    const TimingRow& row = GetParam();
    const TapeState state = makeProgram(24, 17);
    const Audio audio =
        testing::wavSamples(testing::writerWav(state, {WaveShape::Sin, "100", "100", row.baud}));
    const RecordingReport report = decodeAudio(audio, ReadTiming{row.delayMicroseconds});
    if (row.loads) {
        expectExactly(report, state);
    } else {
        EXPECT_EQ(report.readablePrograms(), 0u);
    }
}

// A short pulse must have fallen at the sampling instant and a long one must still be high:
// the high half of a short pulse lasts 1 / (3 x baud), of a long one twice that.
INSTANTIATE_TEST_SUITE_P(Rates, MachineTiming,
                         ::testing::Values(TimingRow{"At1200Sampled350us", "1200", 350, true},
                                           TimingRow{"At1200Sampled366us", "1200", 366, true},
                                           TimingRow{"At1200Sampled379us", "1200", 379, true},
                                           TimingRow{"At1500Sampled366us", "1500", 366, true},
                                           TimingRow{"At600Sampled366us", "600", 366, false},
                                           TimingRow{"At2000Sampled350us", "2000", 350, false},
                                           TimingRow{"At3000Sampled379us", "3000", 379, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- failures ------------------------------------------------------------------------------

TEST(RecordingFailure, NotASoundFile) {
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_TONEMAK_ERROR(decodeRecordingBytes(text, nullptr), 321,
                         "Invalid file format (not a sound file that can be read)");
}

TEST(RecordingFailure, MissingFile) {
    testing::TempDir dir;
    EXPECT_TONEMAK_ERROR(decodeRecordingFile(dir.file("GONE.wav"), nullptr), 53, "File not found");
    EXPECT_TONEMAK_ERROR(decodeRecordingFile(dir.file("gone/GONE.wav"), nullptr), 76,
                         "Path not found");
}

// Recordings that hold no readable program say how far reading got.
struct UnreadableRow {
    const char* name;
    std::function<Audio()> make;
    const char* howFar;
};

void PrintTo(const UnreadableRow& row, std::ostream* out) {
    *out << row.name;
}

class Unreadable : public ::testing::TestWithParam<UnreadableRow> {};

TEST_P(Unreadable, SaysHowFarItGot) {
    const UnreadableRow& row = GetParam();
    const RecordingReport report = decodeAudio(row.make());
    EXPECT_EQ(report.readablePrograms(), 0u);
    EXPECT_EQ(report.progressText.substr(0, std::string(row.howFar).size()), row.howFar)
        << report.progressText;
    EXPECT_TONEMAK_ERROR(
        requireReadableProgram(report, "TAPE.wav"), 321,
        "Invalid file format (no program could be read; got as far as " + std::string(row.howFar));
}

Audio programAudio() {
    return testing::wavSamples(testing::writerWav(makeProgram(200, 3), {}));
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, Unreadable,
    ::testing::Values(UnreadableRow{"Silence",
                                    [] { return Audio{std::vector<float>(44'100, 0.0f)}; },
                                    "no leader found"},
                      UnreadableRow{"Hiss",
                                    [] {
                                        return testing::whiteNoise(
                                            Audio{std::vector<float>(44'100, 0.5f)}, 0, 1);
                                    },
                                    "no leader found"},
                      UnreadableRow{"LeaderOnly",
                                    [] {
                                        Audio a = programAudio();
                                        a.samples.resize(22'050 * 3);
                                        return a;
                                    },
                                    "a leader at 1.00 s with no tape mark after it"},
                      UnreadableRow{"CutInTheHeader",
                                    [] {
                                        Audio a = programAudio();
                                        a.samples.resize(static_cast<std::size_t>(22'050 * 8.6));
                                        return a;
                                    },
                                    "the header at 8.37 s failed its checksum"},
                      UnreadableRow{"CutInTheBody",
                                    [] {
                                        Audio a = programAudio();
                                        a.samples.resize(static_cast<std::size_t>(22'050 * 14.0));
                                        return a;
                                    },
                                    "the body at 13.51 s failed its checksum"},
                      UnreadableRow{"HeaderOnly",
                                    [] {
                                        Audio a = programAudio();
                                        a.samples.resize(static_cast<std::size_t>(22'050 * 10.0));
                                        return a;
                                    },
                                    "the header at 8.37 s with no body after it"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tonemak

namespace tonemak {
namespace {

// --- checking a written signal -----------------------------------------------------------

class VerifyRecording : public ::testing::Test {
  protected:
    void SetUp() override {
        state_ = makeProgram(24, 19);
        testing::writeFile(dir_.file("GAME.wav"), testing::writerWav(state_, sinAt("1200")));
        image_ = imageBytes(state_);
    }

    std::string verify(const std::vector<double>& delays) {
        return verifyRecording(dir_.file("GAME.wav"), image_, delays, nullptr);
    }

    testing::TempDir dir_;
    TapeState state_;
    std::vector<std::uint8_t> image_;
};

TEST_F(VerifyRecording, GivesBackTheImageAtEachSamplingInstant) {
    EXPECT_EQ(verify({}), "");
    EXPECT_EQ(verify({350, 366}), "");  // the MZ-700's monitor
    EXPECT_EQ(verify({379}), "");       // the MZ-800's
}

TEST_F(VerifyRecording, NamesTheFirstByteThatDiffers) {
    image_[128 + 5] ^= 0x10;
    image_[128 + 9] ^= 0x01;
    const std::string expected = std::string("byte 0x0005 of the body reads ") + [&] {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02X", state_.image.at(128 + 5));
        return std::string(text);
    }() + ", written ";
    EXPECT_EQ(verify({}).substr(0, expected.size()), expected);
    image_[3] = 'X';
    EXPECT_EQ(verify({366}).substr(0, 45), "byte 0x0003 of the header reads 0x53, written");
    EXPECT_NE(verify({366}).find("(sampled 366 us after each rising edge)"), std::string::npos);
}

// A recording of several programs: each compared with its own image, in order; a difference in
// the second is found although the first reads back whole.
TEST(VerifyRecordingPrograms, ComparesEveryProgramInOrder) {
    testing::TempDir dir;
    const std::vector<TapeState> programs = {makeProgram(20, 1, "ONE"), makeProgram(30, 2, "TWO")};
    testing::writeFile(dir.file("TAPE.wav"),
                       testing::soundFile(tapeWithCopies(programs, 1200, false),
                                          SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1));
    const std::vector<std::vector<std::uint8_t>> images = {imageBytes(programs[0]),
                                                           imageBytes(programs[1])};
    const auto verify = [&](const std::vector<std::vector<std::uint8_t>>& written,
                            const std::vector<double>& delays) {
        return verifyRecordingPrograms(dir.file("TAPE.wav"), written, delays, nullptr);
    };
    EXPECT_EQ(verify(images, {}), "");
    EXPECT_EQ(verify(images, {350, 366}), "");

    std::vector<std::vector<std::uint8_t>> changed = images;
    changed[1][128 + 3] = static_cast<std::uint8_t>(changed[1][128 + 3] ^ 0x40);
    char expected[96];
    std::snprintf(expected, sizeof expected,
                  "program 2: byte 0x0003 of the body reads 0x%02X, written 0x%02X", images[1][131],
                  changed[1][131]);
    EXPECT_EQ(verify(changed, {}), expected);
    EXPECT_EQ(verify(changed, {366}),
              std::string(expected) + " (sampled 366 us after each rising edge)");
    // The first program alone is what verifyRecording compares: it does not see the second.
    EXPECT_EQ(verifyRecording(dir.file("TAPE.wav"), changed[0], {}, nullptr), "");

    changed = images;
    changed[0].pop_back();
    EXPECT_EQ(verify(changed, {}), "program 1: read back 148 bytes of the 147 written");
    changed = images;
    changed.push_back(images[0]);
    EXPECT_EQ(verify(changed, {}), "read back 2 programs of the 3 written");
}

TEST_F(VerifyRecording, SaysWhenTheMachineReadsNothing) {
    // At 1200 baud the high half of a short pulse lasts 278 us: sampled at 250 us, every pulse
    // still reads long and no leader is ever found.
    EXPECT_EQ(verify({250}),
              "nothing read back (sampled 250 us after each rising edge): no "
              "leader found");
}

}  // namespace
}  // namespace tonemak

namespace tonemak {
namespace {

// --- golden recordings -------------------------------------------------------------------

// Two small recordings of examples/HELLO.mzt made once with the tests' own tape maker, short
// leaders of 420 pulses and 20 ms of silence so that they stay small, and kept as files so that
// the reading of a fixed input is pinned down:
// - HELLO-3000-44k16.wav: 3000 baud, 4 dB down, resampled to 44.1 kHz, 16-bit WAV;
// - HELLO-2400-copies.flac: 2400 baud with copies, the first copy of the body spoilt at its
//   byte 7, 9 dB down, inverted, 8-bit FLAC at 22,050 Hz.
struct GoldenRow {
    const char* name;
    const char* file;
    const char* report;
};

void PrintTo(const GoldenRow& row, std::ostream* out) {
    *out << row.name;
}

class GoldenRecording : public ::testing::TestWithParam<GoldenRow> {};

TEST_P(GoldenRecording, GivesBackTheExample) {
    const std::string data = std::getenv("TONEMAK_TEST_DATA");
    const RecordingReport report = decodeRecordingFile(data + "/" + GetParam().file, nullptr);
    ASSERT_EQ(report.programs.size(), 1u) << report.progressText;
    EXPECT_EQ(report.programs[0].image,
              testing::readFile(std::string(TONEMAK_EXAMPLES) + "/HELLO.mzt"));
    EXPECT_EQ(programReport(report.programs[0]), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Files, GoldenRecording,
    ::testing::Values(GoldenRow{"Wav44k16Bit", "HELLO-3000-44k16.wav",
                                "HELLO: type 01, size 0022, load 1200, exec 1200, 3000 baud\n"
                                "  header: clean at 0.14 s\n"
                                "  body: clean at 0.56 s\n"},
                      GoldenRow{"FlacWithCopies", "HELLO-2400-copies.flac",
                                "HELLO: type 01, size 0022, load 1200, exec 1200, 2400 baud\n"
                                "  header: clean at 0.17 s, two copies\n"
                                "  body: from copy at 1.14 s, two copies (first copy failed at "
                                "1.16 s)\n"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tonemak
