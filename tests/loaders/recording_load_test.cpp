// Recordings as loads: the first readable program of a ".wav" or ".flac" into a copy of the
// state, as an ".mzt" of it would load, from bytes and from the file; a failure leaves the state
// to the caller as it was.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "loaders/file_loader.h"
#include "recording_host.h"
#include "support/test_signals.h"
#include "support/test_support.h"
#include "support/used_state.h"

namespace tonemak {
namespace {

using testing::imageBytes;
using testing::makeProgram;
using testing::RecordingHost;

std::vector<std::uint8_t> flacOf(const std::vector<TapeState>& programs,
                                 const std::vector<testing::Damage>& damage = {}) {
    return testing::soundFile(testing::tapeWithCopies(programs, 1500, true, damage),
                              SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
}

void expectImage(const LoadResult& result, const TapeState& program) {
    const std::vector<std::uint8_t> expected = imageBytes(program);
    EXPECT_EQ(result.state.ImageLength, static_cast<std::int32_t>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), result.state.image.bytes().begin()));
    HeaderFields fields;
    HED_READ(program.image, fields);
    EXPECT_EQ(result.fields, fields);
}

TEST(RecordingLoad, FromBytesAsAnImageOfItsFirstProgram) {
    const TapeState first = makeProgram(30, 1, "FIRST");
    const TapeState second = makeProgram(12, 2, "SECOND");
    RecordingHost host;
    const LoadResult result = loadBytes(FileKind::Recording, "/tapes/SIDE A.flac",
                                        flacOf({first, second}), testing::usedState(), host);
    expectImage(result, first);
    EXPECT_EQ(result.state.BasePath, "/tapes/SIDE A");
    EXPECT_EQ(result.pathLine, "/tapes/SIDE A.flac");
    EXPECT_EQ(host.statuses.back(),
              " Recording load completion: FIRST (1500 baud): header clean, body clean (1 more "
              "program in the recording)");
    EXPECT_GT(host.events, 0);
}

// The status line names the program as the machine shows it, in its own lowercase codes.
TEST(RecordingLoad, TheStatusNamesTheProgramInTheMachinesCharacters) {
    const TapeState program = makeProgram(8, 3, cp1252TextToUtf8("W\xB7\xB7\xA9\xBD II"));
    RecordingHost host;
    const LoadResult result =
        loadBytes(FileKind::Recording, "TAPE.flac", flacOf({program}), TapeState(), host);
    expectImage(result, program);
    EXPECT_EQ(host.statuses.back(),
              " Recording load completion: Wooky II (1500 baud): header clean, body clean");
}

TEST(RecordingLoad, AnUnreadableFirstProgramGivesWayToTheNext) {
    const TapeState first = makeProgram(30, 1, "FIRST");
    const TapeState second = makeProgram(12, 2, "SECOND");
    RecordingHost host;
    const LoadResult result =
        loadBytes(FileKind::Recording, "TAPE.wav",
                  flacOf({first, second}, {{0, true, 0, 3}, {0, true, 1, 3}}), TapeState(), host);
    expectImage(result, second);
    EXPECT_EQ(host.statuses.back(),
              " Recording load completion: SECOND (1500 baud): header clean, body clean");
}

TEST(RecordingLoad, FromTheFileAsItIsRead) {
    testing::TempDir dir;
    const TapeState program = makeProgram(50, 4, "GAME");
    testing::writeFile(dir.file("GAME.wav"),
                       testing::writerWav(program, {WaveShape::Square, "40", "100", "1200"}));
    RecordingHost host;
    const std::optional<LoadResult> result =
        loadFile(dir.file("GAME.wav"), testing::usedState(), host);
    ASSERT_TRUE(result);
    expectImage(*result, program);
    EXPECT_EQ(result->state.BasePath, dir.file("GAME"));
    EXPECT_FALSE(result->state.loadedTapeImage);
    EXPECT_TRUE(result->state.loadedFile.has_value());
    EXPECT_EQ(host.statuses.front(), "");
    EXPECT_EQ(host.statuses.back(),
              " Recording load completion: GAME (1200 baud): header clean, body clean");
}

TEST(RecordingLoadFailure, InterruptedWhileDecoding) {
    RecordingHost host(2);
    EXPECT_THROW(
        loadBytes(FileKind::Recording, "TAPE.flac", flacOf({makeProgram(8, 1)}), TapeState(), host),
        Interrupted);
}

TEST(RecordingLoadFailure, NoReadableProgram) {
    testing::Audio silence;
    silence.samples.assign(1'000, 0.0f);
    RecordingHost host;
    EXPECT_TONEMAK_ERROR(
        loadBytes(FileKind::Recording, "/a/TAPE.wav",
                  testing::soundFile(silence, SF_FORMAT_WAV | SF_FORMAT_PCM_16), TapeState(), host),
        321,
        "Invalid file format (no program could be read; got as far as no leader found): "
        "/a/TAPE.wav");
}

TEST(RecordingLoadFailure, MissingFile) {
    testing::TempDir dir;
    RecordingHost host;
    EXPECT_TONEMAK_ERROR(loadFile(dir.file("GONE.flac"), TapeState(), host), 53, "File not found");
}

}  // namespace
}  // namespace tonemak
