#include "audio/sound_card_player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tonemak {

namespace {

std::atomic<bool> soundCardOpened{false};

// How far ahead of the output the signal is kept, and how often the output is topped up. The
// audio server splits the latency asked for between its device and the stream's own buffer:
// asking for four seconds leaves about two (44,541 bytes on a null sink) in the buffer, which
// is what a stalled event loop can draw on. Asking for one left half a second, and an event loop
// held up for 700 ms then ran the output dry; two left one second, which a loaded machine now
// and then used up. A stop is no later for it: the stream is dropped, not drained.
constexpr int kBufferMilliseconds = 4000;
constexpr int kFeedMilliseconds = 20;
// How long the audio server has to answer before the play fails, and how often it is asked. It
// answers in milliseconds when it runs; the rest is room for a machine under load.
constexpr int kAnswerMilliseconds = 2000;
constexpr int kProbeMilliseconds = 10;
// How long a stopped sink is kept before it is deleted (see releaseSink).
constexpr int kRetireMilliseconds = 3000;
// An output that takes nothing for this long while samples wait has gone away without saying.
constexpr int kStallMilliseconds = 3000;
// How far the wall clock may run ahead of what the output was given before that counts as a gap:
// the output's clock may run a little faster than the system's, so a share of the time played
// is allowed beside a fixed amount.
constexpr double kGapToleranceSeconds = 0.25;
constexpr double kGapToleranceShare = 0.002;

QAudioFormat::SampleFormat qtSampleType(SampleType type) {
    switch (type) {
        case SampleType::UInt8:
            return QAudioFormat::UInt8;
        case SampleType::Int16:
            return QAudioFormat::Int16;
        case SampleType::Int32:
            return QAudioFormat::Int32;
        case SampleType::Float:
            return QAudioFormat::Float;
    }
    return QAudioFormat::UInt8;
}

std::optional<SampleType> ourSampleType(QAudioFormat::SampleFormat type) {
    switch (type) {
        case QAudioFormat::UInt8:
            return SampleType::UInt8;
        case QAudioFormat::Int16:
            return SampleType::Int16;
        case QAudioFormat::Int32:
            return SampleType::Int32;
        case QAudioFormat::Float:
            return SampleType::Float;
        default:
            return std::nullopt;
    }
}

QAudioFormat qtFormat(const OutputFormat& format) {
    QAudioFormat qt;
    qt.setSampleRate(format.sampleRate);
    qt.setChannelCount(format.channels);
    qt.setSampleFormat(qtSampleType(format.type));
    return qt;
}

// The signal's own format first; then, keeping the signal's rate or a whole multiple of it so
// that every pulse edge stays on a frame, the output's preferred sample type and channels; only
// then the output's preferred format as it is, resampled.
std::optional<OutputFormat> chooseFormat(const QAudioDevice& device) {
    const QAudioFormat preferred = device.preferredFormat();
    const std::optional<SampleType> preferredType = ourSampleType(preferred.sampleFormat());
    const int preferredChannels = std::max(1, preferred.channelCount());
    std::vector<OutputFormat> candidates{kSignalFormat};
    for (int multiple : {1, 2, 4}) {
        const int rate = kPlaySampleRate * multiple;
        if (preferredType)
            candidates.push_back({rate, preferredChannels, *preferredType});
        for (SampleType type : {SampleType::UInt8, SampleType::Int16, SampleType::Float})
            candidates.push_back({rate, preferredChannels, type});
    }
    if (preferredType && preferred.sampleRate() > 0)
        candidates.push_back({preferred.sampleRate(), preferredChannels, *preferredType});
    for (const OutputFormat& candidate : candidates) {
        if (device.isFormatSupported(qtFormat(candidate)))
            return candidate;
    }
    return std::nullopt;
}

}  // namespace

SoundCardPlayer::SoundCardPlayer(QObject* parent) : QObject(parent) {
    feedTimer_.setInterval(kFeedMilliseconds);
    connect(&feedTimer_, &QTimer::timeout, this, &SoundCardPlayer::feed);
    probeTimer_.setInterval(kProbeMilliseconds);
    connect(&probeTimer_, &QTimer::timeout, this, &SoundCardPlayer::pollServer);
}

SoundCardPlayer::~SoundCardPlayer() {
    feedTimer_.stop();
    probeTimer_.stop();
    releaseSink();
}

void SoundCardPlayer::start(std::vector<std::uint8_t> samples) {
    assert(state_ != PlayState::Playing);
    auto probe = std::make_unique<AudioServerProbe>();
    if (probe->poll() == AudioServerProbe::Answer::Refused)
        throw Error(ErrorCode::DeviceUnavailable, "no audio output");

    releaseSink();
    samples_ = std::move(samples);
    position_ = 0;
    underruns_ = 0;
    failure_.reset();
    state_ = PlayState::Playing;
    probe_ = std::move(probe);
    probeDeadline_ =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
    pollServer();
    if (probe_)
        probeTimer_.start();
    notify();
}

void SoundCardPlayer::pollServer() {
    if (state_ != PlayState::Playing || !probe_)
        return;
    const AudioServerProbe::Answer answer = probe_->poll();
    if (answer == AudioServerProbe::Answer::Waiting) {
        if (std::chrono::steady_clock::now() >= probeDeadline_)
            finish(PlayState::Failed,
                   Error(ErrorCode::DeviceUnavailable, "the audio server does not answer"));
        return;
    }
    probe_.reset();
    probeTimer_.stop();
    if (answer == AudioServerProbe::Answer::Refused) {
        finish(PlayState::Failed, Error(ErrorCode::DeviceUnavailable, "no audio output"));
        return;
    }
    try {
        openOutput();
    } catch (const Error& error) {
        finish(PlayState::Failed, error);
    }
}

// Raises device unavailable (68) when the output cannot be opened in a format the signal can be
// played in.
void SoundCardPlayer::openOutput() {
    soundCardOpened = true;  // the audio server's connection is made from here on
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        throw Error(ErrorCode::DeviceUnavailable, "no audio output");
    const std::optional<OutputFormat> format = chooseFormat(device);
    if (!format)
        throw Error(ErrorCode::DeviceUnavailable,
                    "the audio output takes no format the signal can be played in");

    // No parent: a sink outlives its player for a while (see releaseSink).
    auto* sink = new QAudioSink(device, qtFormat(*format));
    sink->setBufferSize(static_cast<qsizetype>(bytesPerFrame(*format)) * format->sampleRate *
                        kBufferMilliseconds / 1000);
    QIODevice* io = sink->start();
    if (io == nullptr || sink->error() != QAudio::NoError) {
        sink_ = sink;
        releaseSink();
        throw Error(ErrorCode::DeviceUnavailable, "the audio output could not be opened");
    }
    sink_ = sink;
    io_ = io;
    connect(sink_, &QAudioSink::stateChanged, this, &SoundCardPlayer::onStateChanged);

    format_ = *format;
    pending_.clear();
    framesConverted_ = 0;
    totalFrames_ = framesFor(static_cast<std::int64_t>(samples_.size()), format_);
    stalledTicks_ = 0;
    started_ = false;
    reportedGap_ = false;
    clockGap_ = false;
    clockGapAt_ = 0;
    clockStart_ = std::chrono::steady_clock::now();
    feed();
    if (state_ == PlayState::Playing)
        feedTimer_.start();
}

void SoundCardPlayer::stop() {
    if (state_ != PlayState::Playing)
        return;
    updatePosition();
    finish(PlayState::Stopped);
}

void SoundCardPlayer::feed() {
    if (state_ != PlayState::Playing)
        return;
    const qsizetype free = sink_->bytesFree();
    // A stream that the audio server has dropped (its device removed, say) reports no size.
    if (free < 0 || sink_->error() == QAudio::IOError || sink_->error() == QAudio::FatalError) {
        finish(PlayState::Failed, Error(ErrorCode::DeviceIOError, "the audio output went away"));
        return;
    }
    // Before the output is topped up, or the refill would hide the gap it follows.
    checkForGap();
    const std::size_t frameBytes = bytesPerFrame(format_);
    std::size_t room = static_cast<std::size_t>(free);
    while (room > 0) {
        if (pending_.empty()) {
            if (framesConverted_ >= totalFrames_)
                break;
            const std::size_t frames = std::max<std::size_t>(1, room / frameBytes);
            pending_.resize(frames * frameBytes);
            const std::size_t filled = convertFrames(samples_, format_, framesConverted_, pending_);
            pending_.resize(filled * frameBytes);
            framesConverted_ += static_cast<std::int64_t>(filled);
        }
        const auto take = static_cast<qint64>(std::min(room, pending_.size()));
        const qint64 written = io_->write(reinterpret_cast<const char*>(pending_.data()), take);
        if (written <= 0)
            break;
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
        room -= static_cast<std::size_t>(written);
    }

    const std::int64_t before = position_;
    updatePosition();
    // The output's own report of a gap that the clock counted can come after the refill that
    // ended it; once a quarter of a second has been played since, it has come or will not.
    if (clockGap_ && position_ > clockGapAt_ + kPlaySampleRate / 4)
        clockGap_ = false;
    const bool allGiven = framesConverted_ >= totalFrames_ && pending_.empty();
    // The output's clock counts in microseconds: within a millisecond of the end is the end.
    if (allGiven && position_ + kPlaySampleRate / 1000 >= length()) {
        finish(PlayState::Completed);
        return;
    }
    if (position_ == before) {
        if (++stalledTicks_ * kFeedMilliseconds >= kStallMilliseconds) {
            finish(PlayState::Failed,
                   Error(ErrorCode::DeviceIOError, "the audio output stopped taking samples"));
            return;
        }
    } else {
        stalledTicks_ = 0;
        notify();
    }
}

// The output's own count of what it has played, as samples of the signal.
void SoundCardPlayer::updatePosition() {
    if (sink_ == nullptr)
        return;
    const QAudio::State state = sink_->state();
    if (state != QAudio::ActiveState && state != QAudio::IdleState)
        return;
    const qint64 microseconds = sink_->processedUSecs();
    const std::int64_t played = microseconds * kPlaySampleRate / 1'000'000;
    position_ = std::clamp<std::int64_t>(played, position_, length());
}

void SoundCardPlayer::onStateChanged(QAudio::State state) {
    if (state_ != PlayState::Playing || sink_ == nullptr)
        return;
    if (state == QAudio::ActiveState) {
        started_ = true;
        reportedGap_ = false;
    } else if (state == QAudio::IdleState) {
        // The output ran dry. After the last sample that is the end of the signal, which the
        // position shows; before it, a gap the machine would not forgive.
        if (started_ && framesConverted_ < totalFrames_) {
            if (!clockGap_)
                ++underruns_;
            reportedGap_ = true;
            clockGap_ = false;
        }
    } else if (state == QAudio::StoppedState) {
        // Stopped by the back end, not by us: the audio server has gone. Which of this and the
        // failed top-up sees a lost server first is a race, so both say the same.
        finish(PlayState::Failed, Error(ErrorCode::DeviceIOError, "the audio output went away"));
    }
}

// The output's own report that it ran dry does not always come: a process that was held up (by
// the system, a debugger, a stop signal) can find its stream starved with no word of it. So the
// wall clock is checked as well. The output cannot have played more than it was given, nor
// faster than real time (within its clock's tolerance): when more time has passed since the
// start than the frames given last for, the output has gone dry meanwhile. While samples wait,
// the output is kept about two seconds ahead, so the check never fires without a gap.
void SoundCardPlayer::checkForGap() {
    if (framesConverted_ >= totalFrames_)
        return;  // the last frames drain the buffer: running dry is the end, not a gap
    const std::size_t frameBytes = bytesPerFrame(format_);
    const auto given =
        static_cast<double>(framesConverted_) - static_cast<double>(pending_.size() / frameBytes);
    const double givenSeconds = given / format_.sampleRate;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - clockStart_).count();
    if (elapsed - givenSeconds <= kGapToleranceSeconds + kGapToleranceShare * elapsed)
        return;
    // One gap is counted once, whether the output's report or the clock sees it first.
    if (!reportedGap_) {
        ++underruns_;
        clockGap_ = true;
        // Where the output stands now: what it played while the process was held up included.
        updatePosition();
        clockGapAt_ = position_;
    }
    // The output stood dry with all it was given played: the clock starts again from there.
    clockStart_ = std::chrono::steady_clock::now() -
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(givenSeconds));
}

void SoundCardPlayer::finish(PlayState state, std::optional<Error> failure) {
    state_ = state;
    failure_ = std::move(failure);
    if (state == PlayState::Completed)
        position_ = length();
    feedTimer_.stop();
    probeTimer_.stop();
    probe_.reset();
    releaseSink();
    notify();
}

// A stopped sink is kept for a while before it is deleted. The audio server's last notices
// about its stream (the one that it ran dry at the end, above all) may still be on their way,
// and Qt Multimedia 6.4 hands them to the sink from its own thread even once the sink has been
// stopped: deleted at once, the sink was now and then called after its end (seen as a crash in
// its stateChanged under load). Deleting it later also keeps its destructor, which lets pending
// events run, out of whatever handler ended the play. A sink still waiting when the program
// ends is left to the end of the process (see endIfSoundCardOpened).
void SoundCardPlayer::releaseSink() {
    if (sink_ == nullptr)
        return;
    disconnect(sink_, nullptr, this, nullptr);
    if (sink_->state() != QAudio::StoppedState)
        sink_->stop();
    QTimer::singleShot(kRetireMilliseconds, sink_, &QObject::deleteLater);
    sink_ = nullptr;
    io_ = nullptr;
}

void endIfSoundCardOpened(int status) {
    if (!soundCardOpened)
        return;
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tonemak
