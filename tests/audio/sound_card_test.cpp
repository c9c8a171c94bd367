// The sound card player through a real audio server: a private server with a null sink is
// started for each test, what it plays is recorded from the sink's monitor, and the recording
// must hold the samples unchanged and without a gap.

#include "audio/sound_card_player.h"

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "support/audio_server.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::AudioServer;
using testing::matchRecording;
using testing::MonitorRecording;

// Half a second of the mid level, `seconds` of samples that no two pulses would repeat, and
// half a second of the mid level: a gap, a repeat or a changed value anywhere shows.
Bytes testSignal(double seconds) {
    Bytes samples(kPlaySampleRate / 2, 128);
    std::mt19937 random(7);
    for (int i = 0; i < static_cast<int>(seconds * kPlaySampleRate); ++i)
        samples.push_back(static_cast<std::uint8_t>(random() % 255));
    samples.insert(samples.end(), kPlaySampleRate / 2, 128);
    return samples;
}

class SoundCard : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!AudioServer::available())
            GTEST_SKIP() << "no audio server on this machine";
        server_ = std::make_unique<AudioServer>();
        server_->useInThisProcess();
        static int argc = 1;
        static char name[] = "sound_card_test";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            application_ = std::make_unique<QCoreApplication>(argc, argv);
    }

    // Runs the event loop until the play has ended, at most `seconds`.
    static bool waitForEnd(const Player& player, int seconds) {
        return QTest::qWaitFor([&] { return player.state() != PlayState::Playing; },
                               seconds * 1000);
    }

    std::unique_ptr<AudioServer> server_;
    std::unique_ptr<QCoreApplication> application_;
};

TEST_F(SoundCard, PlaysEverySampleUnchangedAndWithoutAGap) {
    const Bytes signal = testSignal(3.0);
    MonitorRecording recording(*server_);
    SoundCardPlayer player;
    std::int64_t lastPosition = 0;
    bool monotonic = true;
    player.setListener([&] {
        monotonic = monotonic && player.position() >= lastPosition;
        lastPosition = player.position();
    });
    player.start(signal);
    EXPECT_EQ(player.state(), PlayState::Playing);
    EXPECT_EQ(player.outputFormat(), kSignalFormat);
    // An event loop held up for most of a second (a slow handler, a busy machine) leaves no
    // gap: the output plays on from what it was given ahead.
    QTest::qWait(1500);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(waitForEnd(player, 15));
    const Bytes recorded = recording.stop();

    EXPECT_EQ(player.state(), PlayState::Completed);
    EXPECT_EQ(player.position(), player.length());
    EXPECT_EQ(player.length(), static_cast<std::int64_t>(signal.size()));
    EXPECT_EQ(player.underruns(), 0);
    EXPECT_TRUE(monotonic);
    const auto match = matchRecording(recorded, signal);
    ASSERT_TRUE(match.aligned);
    EXPECT_TRUE(match.complete) << match.matched << " of "
                                << signal.size() - static_cast<std::size_t>(match.signalStart);
    EXPECT_TRUE(match.silentAfter);
}

TEST_F(SoundCard, StopEndsThePlayWhereItStands) {
    const Bytes signal = testSignal(6.0);
    MonitorRecording recording(*server_);
    SoundCardPlayer player;
    player.start(signal);
    // A second into the random samples, however long the output took to start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.heardSignal(); }, 30'000));
    QTest::qWait(1000);
    player.stop();
    EXPECT_EQ(player.state(), PlayState::Stopped);
    const std::int64_t stoppedAt = player.position();
    const Bytes recorded = recording.stop();

    EXPECT_GT(stoppedAt, kPlaySampleRate / 2);
    EXPECT_LT(stoppedAt, static_cast<std::int64_t>(signal.size()) - kPlaySampleRate);
    EXPECT_EQ(player.position(), stoppedAt);
    // The output played the signal up to about where the position said, and nothing after.
    const auto match = matchRecording(recorded, signal);
    ASSERT_TRUE(match.aligned);
    EXPECT_FALSE(match.complete);
    EXPECT_TRUE(match.silentAfter);
    EXPECT_NEAR(static_cast<double>(match.signalStart + match.matched),
                static_cast<double>(stoppedAt), kPlaySampleRate * 0.3);
}

TEST_F(SoundCard, AServerKilledMidPlayIsADeviceError) {
    SoundCardPlayer player;
    player.start(testSignal(8.0));
    QTest::qWait(1500);
    ASSERT_EQ(player.state(), PlayState::Playing);
    server_->kill();
    ASSERT_TRUE(waitForEnd(player, 10));
    EXPECT_EQ(player.state(), PlayState::Failed);
    ASSERT_TRUE(player.failure());
    EXPECT_EQ(player.failure()->number(), 57);
    EXPECT_STREQ(player.failure()->what(), "Device I/O error (the audio output went away)");
    EXPECT_LT(player.position(), player.length());
}

TEST_F(SoundCard, AnOutputRemovedMidPlayIsADeviceError) {
    SoundCardPlayer player;
    player.start(testSignal(8.0));
    QTest::qWait(1500);
    ASSERT_TRUE(server_->removeSink());
    ASSERT_TRUE(waitForEnd(player, 10));
    EXPECT_EQ(player.state(), PlayState::Failed);
    ASSERT_TRUE(player.failure());
    EXPECT_EQ(player.failure()->number(), 57);
    EXPECT_STREQ(player.failure()->what(), "Device I/O error (the audio output went away)");
}

TEST_F(SoundCard, NoServerIsNoAudioOutput) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/tonemak/native", 1);
    SoundCardPlayer player;
    EXPECT_TONEMAK_ERROR(player.start(testSignal(1.0)), 68, "Device unavailable (no audio output)");
    EXPECT_EQ(player.state(), PlayState::Idle);
}

}  // namespace
}  // namespace tonemak

// The sound card's connection is not taken down at exit (see endIfSoundCardOpened).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    tonemak::endIfSoundCardOpened(status);
    return status;
}
