#include "audio/play_signal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/player.h"
#include "loaders/file_loader.h"
#include "signal/tape_signal_writer.h"
#include "support/fixed_host.h"
#include "support/fixed_signal_host.h"
#include "support/memory_player.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::readFile;
using testing::TempDir;

struct Loaded {
    TapeState state;
    HeaderFields fields;
};

Loaded loadExample() {
    FixedHost host;
    std::optional<LoadResult> result =
        loadFile(std::string(TONEMAK_EXAMPLES) + "/HELLO.mzt", TapeState(), host);
    return Loaded{std::move(result->state), std::move(result->fields)};
}

// Played and written bytes are the same: the samples are the WAV file's after its header, for
// every shape and rate, with the header fields as edited.
TEST(PlaySignal, IsTheWavFileWithoutItsHeader) {
    struct Row {
        const char* name;
        WaveShape shape;
        const char* baud;
        const char* volume;
    };
    const Row rows[] = {{"sin 2000", WaveShape::Sin, "2000", "100"},
                        {"square 1200", WaveShape::Square, "1200", "100"},
                        {"sin 2400 at 50 percent", WaveShape::Sin, "2400", "50"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Loaded loaded = loadExample();
        loaded.fields.Name = "EDITED";
        TapeState written = loaded.state;
        FixedSignalHost host(WaveParameters{row.shape, row.volume, "100"});
        TempDir dir;
        WavHeaderTemplate headerTemplate;
        writeWavFile(written, loaded.fields, row.baud, dir.file("x.wav"), headerTemplate, host);
        const Bytes file = readFile(dir.file("x.wav"));

        const PlaySignal signal = renderPlaySignal(loaded.state, loaded.fields, row.baud, host);
        ASSERT_EQ(signal.samples.size() + 44, file.size());
        EXPECT_TRUE(std::equal(signal.samples.begin(), signal.samples.end(), file.begin() + 44));
        EXPECT_EQ(loaded.state, written);  // HED_SET stored the edited fields alike
        EXPECT_EQ(host.status(), "Completion");
    }
}

// The start-up image: no body, so the body's place is empty, right after the second run of
// start pulses. Before it: 22,050 samples of silence; the first group, 23,069 short and 183 long
// pulses (the run, and the header block with its 12 one bits), 172,247.25 samples; 22,050 more
// of silence; 11,021 short and 20 long pulses, 81,298.35 samples and the 0.25 carried over.
TEST(PlaySignal, BodyPlaceOfTheStartUpImageAndOfOneByte) {
    TapeState state;
    FixedSignalHost host;
    const PlaySignal empty = renderPlaySignal(state, HeaderFields{}, "2000", host);
    EXPECT_EQ(empty.samples.size(), 341'907u);
    EXPECT_EQ(empty.bodyBegin, empty.bodyEnd);
    EXPECT_EQ(empty.bodyBegin, 22'050 + 172'247 + 22'050 + 81'298);
    // What follows the empty body: its checksum 00 00 and the closing long pulse (3 long and 16
    // short pulses, 161.7 samples and the 0.6 carried), then two seconds of silence.
    EXPECT_EQ(empty.samples.size() - static_cast<std::size_t>(empty.bodyEnd), 162u + 44'100u);

    // One body byte and a Size of 1: two more 1 bits in the header block (Size's, and one in
    // its checksum 00 0B) make the first group 14.7 samples longer, so the body begins 15 later.
    // An FF is nine long pulses, 132.3 samples; a 00 one long and eight short, 73.5.
    HeaderFields sizeOne;
    sizeOne.Size = "0001";
    const std::pair<std::uint8_t, std::int64_t> bytes[] = {{0xFF, 132}, {0x00, 73}};
    for (const auto& [byte, samples] : bytes) {
        SCOPED_TRACE(byte);
        TapeState one;
        one.ImageLength = 129;
        one.image.set(128, byte);
        const PlaySignal single = renderPlaySignal(one, sizeOne, "2000", host);
        EXPECT_EQ(single.bodyBegin, empty.bodyBegin + 15);
        EXPECT_EQ(single.bodyEnd - single.bodyBegin, samples);
    }
}

TEST(PlaySignal, FailsAsWavOutDoesBeforeAnythingIsMade) {
    FixedSignalHost host;
    TapeState state;
    HeaderFields badType;
    badType.Type = "100";
    EXPECT_TONEMAK_ERROR(renderPlaySignal(state, badType, "2000", host), 6, "Overflow");
    EXPECT_TONEMAK_ERROR(renderPlaySignal(state, HeaderFields{}, "abc", host), 11,
                         "Division by zero");
    EXPECT_TONEMAK_ERROR(renderPlaySignal(state, HeaderFields{}, "0.001", host), 6, "Overflow");
    EXPECT_EQ(host.status(), "");
}

TEST(PlayStatus, ElapsedAndTotalTimeAndTheBodysShare) {
    PlaySignal signal;
    signal.samples.assign(7'497'000, 128);  // 5:40
    signal.bodyBegin = 2'000'000;
    signal.bodyEnd = 3'000'000;
    struct Row {
        std::int64_t position;
        const char* text;
    };
    const Row rows[] = {
        {0, "Playing 0:00 / 5:40, body 0.0%"},
        {22'049, "Playing 0:00 / 5:40, body 0.0%"},
        {22'050 * 83, "Playing 1:23 / 5:40, body 0.0%"},
        {2'000'000, "Playing 1:30 / 5:40, body 0.0%"},
        {2'420'000, "Playing 1:49 / 5:40, body 42.0%"},
        {2'999'000, "Playing 2:16 / 5:40, body 99.9%"},
        {3'000'000, "Playing 2:16 / 5:40, body 100.0%"},
        {7'497'000, "Playing 5:40 / 5:40, body 100.0%"},
    };
    for (const Row& row : rows) EXPECT_EQ(playStatus(row.position, signal), row.text);

    PlaySignal noBody;
    noBody.samples.assign(100, 128);
    noBody.bodyBegin = noBody.bodyEnd = 50;
    EXPECT_EQ(playStatus(49, noBody), "Playing 0:00 / 0:00, body 0.0%");
    EXPECT_EQ(playStatus(50, noBody), "Playing 0:00 / 0:00, body 100.0%");
}

TEST(PlayTime, MinutesAndSecondsThenHours) {
    EXPECT_EQ(playTime(-5), "0:00");
    EXPECT_EQ(playTime(22'050 * 59 + 22'049), "0:59");
    EXPECT_EQ(playTime(22'050 * 600), "10:00");
    EXPECT_EQ(playTime(22'050 * 3'599), "59:59");
    EXPECT_EQ(playTime(22'050 * 3'600), "1:00:00");
    EXPECT_EQ(playTime(22'050 * (2 * 3'600 + 5 * 60 + 7)), "2:05:07");
}

// The in-memory player that the window's and the command line's tests use in place of a sound
// card: its states, its position and what it was given.
TEST(MemoryPlayer, PlaysToTheEndOrStopsOrFails) {
    MemoryPlayer player;
    std::vector<PlayState> heard;
    player.setListener([&] { heard.push_back(player.state()); });
    EXPECT_EQ(player.state(), PlayState::Idle);

    player.start(Bytes{1, 2, 3, 4, 5});
    player.advance(2);
    EXPECT_EQ(player.position(), 2);
    EXPECT_EQ(player.played(), (Bytes{1, 2}));
    player.advance(10);
    EXPECT_EQ(player.state(), PlayState::Completed);
    EXPECT_EQ(player.position(), 5);
    EXPECT_EQ(heard, (std::vector<PlayState>{PlayState::Playing, PlayState::Playing,
                                             PlayState::Completed}));

    player.start(Bytes{9, 9, 9});
    player.advance(1);
    player.stop();
    player.stop();  // nothing more
    player.advance(1);
    EXPECT_EQ(player.state(), PlayState::Stopped);
    EXPECT_EQ(player.position(), 1);

    player.start(Bytes{7, 7});
    player.fail("unplugged");
    EXPECT_EQ(player.state(), PlayState::Failed);
    ASSERT_TRUE(player.failure());
    EXPECT_EQ(player.failure()->number(), 57);
    EXPECT_STREQ(player.failure()->what(), "Device I/O error (unplugged)");

    player.refuseNextStart(Error(ErrorCode::DeviceUnavailable, "no audio output"));
    EXPECT_TONEMAK_ERROR(player.start(Bytes{1}), 68, "Device unavailable (no audio output)");
    EXPECT_EQ(player.state(), PlayState::Failed);  // as it was
    EXPECT_EQ(player.starts(), 3);
}

}  // namespace
}  // namespace tonemak
