#include "cli/play_command.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "audio/sound_card_player.h"
#include "cli/progress_line.h"
#include "common/error.h"

namespace tonemak {

namespace {

// The command line reports failures itself, in its own words; Qt's warnings about the same
// failures would only say them twice.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg)
        std::fprintf(stderr, "tonemak-cli: %s\n", message.toLocal8Bit().constData());
}

// A stop that the event loop cannot honour in time still ends the program. The loop honours one
// within 25 ms wherever it runs; but Qt Multimedia waits, on this thread and without a limit of
// its own, for the audio server while it connects and while it opens the output, and a server
// that stops answering right then (or answers the handshake and then hangs in opening a stream)
// would hold a stop for half a minute or for good. So while the sound card is in use a stop
// signal also starts a timer, and the loop disarms it when it takes the stop up; when the timer
// runs out first, the signal's own handler ends the program there, with the program's status for
// that signal. Only async-signal-safe calls run in the handlers: the lines are made beforehand.
class StopGrace {
  public:
    static constexpr long kGraceMilliseconds = 200;

    StopGrace() {
        for (int signalNumber : kStopSignals) {
            const std::string text = "tonemak-cli: stopped by signal " +
                                     std::to_string(signalNumber) + " (" + strsignal(signalNumber) +
                                     ") while the audio output held the program; nothing was "
                                     "changed\n";
            std::snprintf(lines_[static_cast<std::size_t>(signalNumber)].data(), kLineSize, "%s",
                          text.c_str());
        }
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGALRM;
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0)
            return;  // no timer: the loop alone honours a stop, as it does anyway
        struct sigaction expired {};
        expired.sa_handler = onExpired;
        sigemptyset(&expired.sa_mask);
        ::sigaction(SIGALRM, &expired, &previousAlarm_);
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
            struct sigaction stop {};
            ::sigaction(kStopSignals[i], nullptr, &previous_[i]);
            stop = previous_[i];
            stop.sa_handler = onStop;
            stop.sa_flags &= ~SA_SIGINFO;
            ::sigaction(kStopSignals[i], &stop, nullptr);
        }
        armed_ = true;
    }

    ~StopGrace() {
        if (!armed_)
            return;
        disarm();
        for (std::size_t i = 0; i < kStopSignals.size(); ++i)
            ::sigaction(kStopSignals[i], &previous_[i], nullptr);
        ::sigaction(SIGALRM, &previousAlarm_, nullptr);
        ::timer_delete(timer_);
        armed_ = false;
    }

    StopGrace(const StopGrace&) = delete;
    StopGrace& operator=(const StopGrace&) = delete;

    // The loop has taken the stop up.
    static void disarm() {
        if (armed_) {
            itimerspec off{};
            ::timer_settime(timer_, 0, &off, nullptr);
        }
    }

  private:
    static constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};
    static constexpr std::size_t kLineSize = 160;

    static void onStop(int signalNumber) {
        // The program's own handler makes the request the loop looks for.
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
            if (kStopSignals[i] == signalNumber && previous_[i].sa_handler != SIG_DFL &&
                previous_[i].sa_handler != SIG_IGN)
                previous_[i].sa_handler(signalNumber);
        }
        if (stopping_ == 0)
            stopping_ = signalNumber;
        itimerspec grace{};
        grace.it_value.tv_nsec = kGraceMilliseconds * 1'000'000;
        ::timer_settime(timer_, 0, &grace, nullptr);
    }

    static void onExpired(int) {
        const int signalNumber = stopping_;
        if (signalNumber <= 0 || signalNumber >= static_cast<int>(lines_.size()))
            return;
        const char* line = lines_[static_cast<std::size_t>(signalNumber)].data();
        const ssize_t written = ::write(STDERR_FILENO, line, std::strlen(line));
        static_cast<void>(written);
        ::_exit(128 + signalNumber);
    }

    static inline timer_t timer_{};
    static inline bool armed_ = false;
    static inline volatile std::sig_atomic_t stopping_ = 0;
    static inline std::array<struct sigaction, 3> previous_{};
    static inline struct sigaction previousAlarm_ {};
    static inline std::array<std::array<char, kLineSize>, 65> lines_{};
};

// The play's position, after a bar of the share of the signal played.
void showPosition(ProgressLine& progress, const Player& player, const PlaySignal& signal) {
    const std::int64_t length = std::max<std::int64_t>(player.length(), 1);
    const auto filled = static_cast<int>(std::clamp<std::int64_t>(
        player.position() * ProgressLine::kBarCells / length, 0, ProgressLine::kBarCells));
    progress.show(ProgressLine::bar(filled) + " " + playStatus(player.position(), signal));
}

}  // namespace

int playToSoundCard(const PlaySignal& signal, bool showProgress, int (*stopRequested)() noexcept) {
    qInstallMessageHandler(quietQtMessages);
    int argc = 1;
    char name[] = "tonemak-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    SoundCardPlayer player;
    ProgressLine progress(showProgress, 72);
    QEventLoop loop;
    player.setListener([&] {
        if (player.state() == PlayState::Playing)
            showPosition(progress, player, signal);
        else
            loop.quit();
    });
    // A stop signal only makes a request; the event loop looks at it between its other events.
    StopGrace grace;
    QTimer interruptWatch;
    interruptWatch.setInterval(25);
    QObject::connect(&interruptWatch, &QTimer::timeout, &player, [&] {
        if (stopRequested() != 0) {
            StopGrace::disarm();
            player.stop();
        }
    });

    player.start(signal.samples);
    interruptWatch.start();
    if (player.state() == PlayState::Playing)
        loop.exec();
    showPosition(progress, player, signal);
    progress.end();

    switch (player.state()) {
        case PlayState::Completed:
            // A gap in the signal is one the machine cannot forgive: say so, the play went on.
            if (player.underruns() > 0)
                std::fprintf(stderr,
                             "tonemak-cli: warning: the audio output ran dry %d %s before the "
                             "end; the machine may not have read the program\n",
                             player.underruns(), player.underruns() == 1 ? "time" : "times");
            return 0;
        case PlayState::Failed:
            throw *player.failure();
        case PlayState::Stopped:
        default:
            std::fprintf(stderr, "tonemak-cli: playing stopped at %s of %s\n",
                         playTime(player.position()).c_str(), playTime(player.length()).c_str());
            throw Interrupted();
    }
}

}  // namespace tonemak

// The module's entry points. It is built from the program's own sources by the same compiler,
// so the program's Error and Interrupted pass from them as from any function of its own.
extern "C" __attribute__((visibility("default"))) int tonemak_play_to_sound_card(
    const tonemak::PlaySignal& signal, bool showProgress, int (*stopRequested)() noexcept) {
    return tonemak::playToSoundCard(signal, showProgress, stopRequested);
}

extern "C" __attribute__((visibility("default"))) void tonemak_end_if_sound_card_opened(
    int status) {
    tonemak::endIfSoundCardOpened(status);
}
