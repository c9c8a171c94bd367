// Recordings that are partly damaged: everything that can be read is, and the report says
// what could not be.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/numeric.h"
#include "decoder/recording.h"
#include "decoder/timeline.h"
#include "support/test_signals.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using testing::Audio;
using testing::imageBytes;
using testing::makeProgram;

std::string formatFixedSeconds(double seconds) {
    return formatFixed(seconds, 2) + " s";
}

// Three programs with short leaders, a second of silence between blocks.
struct ThreePrograms {
    std::vector<TapeState> states = {makeProgram(600, 1, "FIRST"), makeProgram(600, 2, "SECOND"),
                                     makeProgram(600, 3, "THIRD")};
    std::vector<testing::BlockTimes> times;
    Audio audio;

    ThreePrograms() {
        testing::TapeLayout layout;
        layout.headerLeader = 2'000;
        layout.bodyLeader = 1'000;
        audio = testing::tapeWithCopies(states, 1200, false, {}, &times, layout);
    }
};

const ThreePrograms& threePrograms() {
    static const ThreePrograms tape;
    return tape;
}

// The FLAC of the three programs with some bytes spoilt where the second program's body is.
struct DamagedFlac {
    std::vector<std::uint8_t> bytes;
    double damageSeconds = 0;  // where the spoilt bytes lie, about
};

const DamagedFlac& damagedFlac() {
    static const DamagedFlac flac = [] {
        const ThreePrograms& tape = threePrograms();
        DamagedFlac result;
        result.bytes = testing::soundFile(tape.audio, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        // The sine pulses compress alike everywhere, and the silences to almost nothing: the
        // place in the file is found from the sound's time, less the silences before it.
        const double seconds = static_cast<double>(tape.audio.samples.size()) / tape.audio.rate;
        const testing::BlockTimes& second = tape.times[1];
        result.damageSeconds = 0.5 * (second.bodyStart[0] + second.bodyEnd[0]);
        const double silences = 4;  // before the second program's body: four of the seven
        const double fraction = (result.damageSeconds - silences) / (seconds - 7);
        const auto at =
            static_cast<std::size_t>(fraction * static_cast<double>(result.bytes.size()));
        for (std::size_t i = at; i < at + 64; ++i) result.bytes[i] ^= 0x5A;
        return result;
    }();
    return flac;
}

void expectReadOnPastTheDamage(const RecordingReport& report) {
    const ThreePrograms& tape = threePrograms();
    ASSERT_TRUE(report.damaged());
    ASSERT_EQ(report.unreadParts.size(), 1u) << report.damageText();
    const UnreadPart& part = report.unreadParts[0];
    // Within the second program's body, and no more than a few of the file's frames long.
    EXPECT_GT(part.startSeconds, tape.times[1].bodyStart[0]) << report.damageText();
    EXPECT_LT(part.endSeconds, tape.times[1].bodyEnd[0]) << report.damageText();
    EXPECT_GT(part.endSeconds, part.startSeconds);
    EXPECT_LT(part.endSeconds - part.startSeconds, 1.0);
    EXPECT_FALSE(part.toTheEnd);
    EXPECT_EQ(report.damageText(),
              "part of the recording could not be read: " + formatFixedSeconds(part.startSeconds) +
                  " to " + formatFixedSeconds(part.endSeconds));
    // The programs before the damage and after it are read; the time after it is kept true.
    ASSERT_EQ(report.programs.size(), 3u) << report.progressText;
    EXPECT_EQ(report.programs[0].image, imageBytes(tape.states[0]));
    EXPECT_FALSE(report.programs[1].ok());
    EXPECT_EQ(report.programs[2].image, imageBytes(tape.states[2]));
    EXPECT_NEAR(report.programs[2].body.startSeconds, tape.times[2].bodyStart[0], 0.01);
    EXPECT_NEAR(report.seconds, static_cast<double>(tape.audio.samples.size()) / tape.audio.rate,
                0.001);
}

TEST(DamagedFlac, ReadsOnPastABadFrameFromMemory) {
    expectReadOnPastTheDamage(decodeRecordingBytes(damagedFlac().bytes, nullptr));
}

TEST(DamagedFlac, ReadsOnPastABadFrameFromAFile) {
    testing::TempDir dir;
    const std::string path = dir.file("DAMAGED.flac");
    testing::writeFile(path, damagedFlac().bytes);
    expectReadOnPastTheDamage(decodeRecordingFile(path, nullptr));
}

TEST(DamagedFlac, TheSameFileWholeIsNoDamage) {
    const RecordingReport report = decodeRecordingBytes(
        testing::soundFile(threePrograms().audio, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), nullptr);
    EXPECT_FALSE(report.damaged());
    EXPECT_EQ(report.damageText(), "");
    EXPECT_EQ(report.readablePrograms(), 3u);
}

// The picture of the damaged recording: its level, each block at its time in the colour of how
// it was read, the names, and the part that could not be read.
TEST(Timeline, DrawsTheLevelTheBlocksAndTheDamage) {
    const RecordingReport report = decodeRecordingBytes(damagedFlac().bytes, nullptr);
    ASSERT_EQ(report.programs.size(), 3u);
    EXPECT_DOUBLE_EQ(report.levelSeconds, 220 / 22'050.0);  // a hundredth of a second, whole frames
    EXPECT_NEAR(static_cast<double>(report.levels.size()) * report.levelSeconds, report.seconds,
                0.011);
    const std::string svg = timelineSvg(report, "DAMAGED.flac & <more>");
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_NE(svg.find(">DAMAGED.flac &amp; &lt;more&gt;</text>"), std::string::npos);
    for (const char* name : {">FIRST<", ">SECOND<", ">THIRD<"})
        EXPECT_NE(svg.find(name), std::string::npos) << name;
    // Five clean blocks in green, the failed body in red, each with its time.
    std::size_t green = 0;
    for (std::size_t at = svg.find("fill=\"#2e7d32\"><title>"); at != std::string::npos;
         at = svg.find("fill=\"#2e7d32\"><title>", at + 1))
        ++green;
    EXPECT_EQ(green, 5u);
    EXPECT_NE(svg.find("fill=\"#c62828\"><title>body: failed at " +
                       formatFixed(report.programs[1].body.startSeconds, 2) + " s</title>"),
              std::string::npos);
    EXPECT_NE(svg.find("<title>could not be read: " +
                       formatFixed(report.unreadParts[0].startSeconds, 2) + " s</title>"),
              std::string::npos);
    EXPECT_NE(svg.find("<path d=\"M50.0,"), std::string::npos);
}

// Samples that are no numbers are damage, read as the mid level: they hold nothing up.
struct NonFiniteRow {
    const char* name;
    float value;
};

void PrintTo(const NonFiniteRow& row, std::ostream* out) {
    *out << row.name;
}

class NonFiniteSamples : public ::testing::TestWithParam<NonFiniteRow> {};

TEST_P(NonFiniteSamples, AreCountedAndReadOn) {
    const ThreePrograms& tape = threePrograms();
    Audio audio = tape.audio;
    // In the first program's header leader, and two in the second's.
    const auto at = [&](double seconds) { return static_cast<std::size_t>(seconds * audio.rate); };
    audio.samples[at(tape.times[0].headerStart[0] - 0.5)] = GetParam().value;
    audio.samples[at(tape.times[1].headerStart[0] - 0.5)] = GetParam().value;
    audio.samples[at(tape.times[1].headerStart[0] - 0.4)] = -GetParam().value;
    const RecordingReport report =
        decodeRecordingBytes(testing::soundFile(audio, SF_FORMAT_WAV | SF_FORMAT_FLOAT), nullptr);
    EXPECT_EQ(report.readablePrograms(), 3u) << report.progressText;
    EXPECT_EQ(report.nonFiniteSamples, 3u);
    EXPECT_NEAR(report.firstNonFiniteSeconds, tape.times[0].headerStart[0] - 0.5, 0.001);
    EXPECT_TRUE(report.damaged());
    EXPECT_EQ(report.damageText(),
              "part of the recording could not be read: 3 samples that are no numbers, the "
              "first at " +
                  formatFixedSeconds(report.firstNonFiniteSeconds));
}

INSTANTIATE_TEST_SUITE_P(
    Values, NonFiniteSamples,
    ::testing::Values(NonFiniteRow{"NaN", std::numeric_limits<float>::quiet_NaN()},
                      NonFiniteRow{"Infinite", std::numeric_limits<float>::infinity()}),
    [](const auto& row) { return std::string(row.param.name); });

// A recording named .wav or .flac that is no regular file is refused before it is opened for
// reading: a pipe or a device would hold the reads for ever.
struct NotRegularRow {
    const char* name;
    const char* file;
    const char* kind;
};

void PrintTo(const NotRegularRow& row, std::ostream* out) {
    *out << row.name;
}

class NotARegularFile : public ::testing::TestWithParam<NotRegularRow> {};

TEST_P(NotARegularFile, IsRefusedWithItsKind) {
    const NotRegularRow& row = GetParam();
    testing::TempDir dir;
    const std::string path = dir.file(row.file);
    if (std::string(row.kind) == "a folder")
        std::filesystem::create_directory(path);
    else if (std::string(row.kind) == "a named pipe")
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
        std::filesystem::create_symlink("/dev/zero", path);
    EXPECT_TONEMAK_ERROR(
        decodeRecordingFile(path, nullptr), 75,
        std::string("Path/File access error (not a regular file but ") + row.kind + "): " + path);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile,
                         ::testing::Values(NotRegularRow{"Folder", "TAPE.flac", "a folder"},
                                           NotRegularRow{"Pipe", "TAPE.wav", "a named pipe"},
                                           NotRegularRow{"Device", "TAPE.WAV",
                                                         "a character device"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tonemak
