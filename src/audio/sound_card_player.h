#pragma once

#include <QAudio>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/audio_server_probe.h"
#include "audio/output_format.h"
#include "audio/player.h"

class QAudioSink;
class QIODevice;

namespace tonemak {

// Plays the signal to the system's default audio output through Qt Multimedia, in the signal's
// own format where the output takes it and otherwise in the nearest one that keeps the pulse
// timing (see convertFrames). The output is fed from a timer of the calling thread's event loop
// and kept about two seconds ahead of what it plays, so that the event loop may pause for more
// than a second without a gap in the signal; the audio back end plays from its own buffer
// meanwhile.
//
// Before the output is opened, the audio server is asked whether it answers (AudioServerProbe),
// on the event loop: a play is Playing from start(), at position 0, while it waits for that
// answer, and a stop ends it there. A server that gives no answer within two seconds fails the
// play with device unavailable (68); Qt Multimedia is not touched until the server has answered,
// so that its own connection, which waits without a limit, finds a server that answers.
class SoundCardPlayer : public QObject, public Player {
    Q_OBJECT

  public:
    explicit SoundCardPlayer(QObject* parent = nullptr);
    ~SoundCardPlayer() override;

    void start(std::vector<std::uint8_t> samples) override;
    void stop() override;
    PlayState state() const override { return state_; }
    std::int64_t position() const override { return position_; }
    std::int64_t length() const override { return static_cast<std::int64_t>(samples_.size()); }
    std::optional<Error> failure() const override { return failure_; }
    int underruns() const override { return underruns_; }

    // The format the last play was given to the output in.
    const OutputFormat& outputFormat() const { return format_; }

  private:
    void pollServer();
    void openOutput();
    void feed();
    void onStateChanged(QAudio::State state);
    void updatePosition();
    void checkForGap();
    void finish(PlayState state, std::optional<Error> failure = std::nullopt);
    void releaseSink();

    std::vector<std::uint8_t> samples_;
    OutputFormat format_;
    QAudioSink* sink_ = nullptr;
    QIODevice* io_ = nullptr;
    QTimer feedTimer_;
    std::unique_ptr<AudioServerProbe> probe_;  // while waiting for the server's answer
    QTimer probeTimer_;
    std::chrono::steady_clock::time_point probeDeadline_;
    std::vector<std::uint8_t> pending_;  // converted bytes the output has not taken yet
    std::int64_t framesConverted_ = 0;
    std::int64_t totalFrames_ = 0;
    std::int64_t position_ = 0;
    std::int64_t stalledTicks_ = 0;
    bool started_ = false;  // the output has been Active once
    PlayState state_ = PlayState::Idle;
    std::optional<Error> failure_;
    int underruns_ = 0;
    bool reportedGap_ = false;     // the output said it ran dry and has not been Active since
    bool clockGap_ = false;        // the clock counted a gap that the output has not reported yet
    std::int64_t clockGapAt_ = 0;  // the position played when it did
    std::chrono::steady_clock::time_point clockStart_;  // when frame 0 could first have played
};

// Qt Multimedia (6.4) takes its connection to the audio server down among the static objects at
// exit without holding that connection's lock, while the connection's own thread may still be
// reading from the server; now and then libpulse aborts there ("Assertion 'pd' failed"). A
// program that has opened the sound card ends through this once its own objects are gone: the
// C streams are flushed and the process ends with `status`, without the static teardown.
// Returns, doing nothing, when no SoundCardPlayer has opened the sound card in this process.
void endIfSoundCardOpened(int status);

}  // namespace tonemak
