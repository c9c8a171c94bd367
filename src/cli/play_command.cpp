#include "cli/play_command.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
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
    QTimer interruptWatch;
    interruptWatch.setInterval(50);
    QObject::connect(&interruptWatch, &QTimer::timeout, &player, [&] {
        if (stopRequested() != 0)
            player.stop();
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
