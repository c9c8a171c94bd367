// The sound card player through a real audio server: a private server with a null sink is
// started for each test, what it plays is recorded from the sink's monitor, and the recording
// must hold the samples unchanged and without a gap.

#include "audio/sound_card_player.h"

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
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

using testing::Silence;

class SoundCardSilence : public SoundCard, public ::testing::WithParamInterface<Silence> {
  protected:
    void SetUp() override {
        SoundCard::SetUp();
        if (IsSkipped())
            return;
        silence_ = std::make_unique<testing::ServerSilence>(GetParam(), *server_);
    }
    void TearDown() override { silence_.reset(); }

    std::unique_ptr<testing::ServerSilence> silence_;
};

using Clock = std::chrono::steady_clock;

// The longest time between two turns of the event loop while `wait` runs it.
template <typename Wait>
Clock::duration longestTurn(Wait wait) {
    QTimer tick;
    tick.setInterval(20);
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    wait();
    return std::max(longest, Clock::now() - last);
}

TEST_P(SoundCardSilence, TheWaitForAnAnswerIsBoundedAndTheEventLoopRunsMeanwhile) {
    SoundCardPlayer player;
    const Clock::time_point started = Clock::now();
    player.start(testSignal(1.0));
    EXPECT_EQ(player.state(), PlayState::Playing);
    EXPECT_EQ(player.position(), 0);
    bool ended = false;
    const Clock::duration longest = longestTurn([&] { ended = waitForEnd(player, 30); });
    const Clock::duration waited = Clock::now() - started;
    ASSERT_TRUE(ended);

    EXPECT_EQ(player.state(), PlayState::Failed);
    ASSERT_TRUE(player.failure());
    EXPECT_EQ(player.failure()->number(), 68);
    EXPECT_STREQ(player.failure()->what(), "Device unavailable (the audio server does not answer)");
    EXPECT_EQ(player.position(), 0);
    // A second or two, not the half minute of the audio library's own timeout; and the server
    // is given a second at least.
    EXPECT_GE(waited, std::chrono::seconds(1));
    EXPECT_LT(waited, std::chrono::seconds(5));
    // Never held up for the wait: a turn takes milliseconds, a held loop the whole wait.
    EXPECT_LT(longest, std::chrono::seconds(1))
        << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
}

TEST_P(SoundCardSilence, AStopEndsTheWaitAndNothingComesAfter) {
    SoundCardPlayer player;
    int notices = 0;
    player.setListener([&] { ++notices; });
    player.start(testSignal(1.0));
    QTest::qWait(300);
    ASSERT_EQ(player.state(), PlayState::Playing);
    const int noticesBefore = notices;
    player.stop();
    EXPECT_EQ(player.state(), PlayState::Stopped);
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(notices, noticesBefore + 1);
    // Past the time the answer was waited for: the stopped play stays as it ended.
    QTest::qWait(3000);
    EXPECT_EQ(player.state(), PlayState::Stopped);
    EXPECT_FALSE(player.failure());
    EXPECT_EQ(notices, noticesBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundCardSilence,
                         ::testing::Values(Silence::FrozenServer, Silence::SilentSocket),
                         [](const auto& test) { return testing::silenceName(test.param); });

// Once Qt Multimedia has its own connection to the server, a stream opened on it is waited for
// without end should the server have stopped answering since: every play asks again first. The
// player is whole after the failure and plays once the server runs again.
TEST_F(SoundCard, AServerThatFreezesBetweenPlaysFailsTheNextPlayInTime) {
    SoundCardPlayer player;
    player.start(testSignal(3.0));
    ASSERT_TRUE(waitForEnd(player, 30));
    ASSERT_EQ(player.state(), PlayState::Completed)
        << (player.failure() ? player.failure()->what() : "");

    server_->freeze();
    const Clock::time_point started = Clock::now();
    player.start(testSignal(0.5));
    ASSERT_TRUE(waitForEnd(player, 30));
    const Clock::duration waited = Clock::now() - started;
    server_->thaw();
    EXPECT_EQ(player.state(), PlayState::Failed);
    ASSERT_TRUE(player.failure());
    EXPECT_EQ(player.failure()->number(), 68);
    EXPECT_LT(waited, std::chrono::seconds(5));

    const Bytes signal = testSignal(3.0);
    MonitorRecording recording(*server_);
    player.start(signal);
    ASSERT_TRUE(waitForEnd(player, 30));
    const Bytes recorded = recording.stop();
    EXPECT_EQ(player.state(), PlayState::Completed);
    EXPECT_FALSE(player.failure());
    const auto match = matchRecording(recorded, signal);
    ASSERT_TRUE(match.aligned);
    EXPECT_TRUE(match.complete);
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
