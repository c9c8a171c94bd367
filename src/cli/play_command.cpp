#include "cli/play_command.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "audio/sound_card_player.h"
#include "common/error.h"
#include "common/stop_request.h"

namespace tonemak {

namespace {

constexpr int kBarWidth = 30;

// The command line reports failures itself, in its own words; Qt's warnings about the same
// failures would only say them twice.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg)
        std::fprintf(stderr, "tonemak-cli: %s\n", message.toLocal8Bit().constData());
}

class ProgressLine {
  public:
    explicit ProgressLine(bool shown) : shown_(shown) {}
    ~ProgressLine() { end(); }

    void show(const Player& player, const PlaySignal& signal) {
        if (!shown_)
            return;
        const std::int64_t length = std::max<std::int64_t>(player.length(), 1);
        const auto filled = static_cast<std::size_t>(
            std::clamp<std::int64_t>(player.position() * kBarWidth / length, 0, kBarWidth));
        const std::string line = "[" + std::string(filled, '#') +
                                 std::string(static_cast<std::size_t>(kBarWidth) - filled, ' ') +
                                 "] " + playStatus(player.position(), signal);
        if (line == last_)
            return;
        last_ = line;
        std::fprintf(stderr, "\r%-72.72s", line.c_str());
        std::fflush(stderr);
        open_ = true;
    }

    void end() {
        if (open_)
            std::fputc('\n', stderr);
        open_ = false;
    }

  private:
    bool shown_;
    bool open_ = false;
    std::string last_;
};

}  // namespace

int playToSoundCard(const PlaySignal& signal, bool showProgress) {
    qInstallMessageHandler(quietQtMessages);
    int argc = 1;
    char name[] = "tonemak-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    SoundCardPlayer player;
    ProgressLine progress(showProgress);
    QEventLoop loop;
    player.setListener([&] {
        if (player.state() == PlayState::Playing)
            progress.show(player, signal);
        else
            loop.quit();
    });
    // A stop signal only makes a request; the event loop looks at it between its other events.
    QTimer interruptWatch;
    interruptWatch.setInterval(50);
    QObject::connect(&interruptWatch, &QTimer::timeout, &player, [&] {
        if (stopSignal() != 0)
            player.stop();
    });

    player.start(signal.samples);
    interruptWatch.start();
    if (player.state() == PlayState::Playing)
        loop.exec();
    progress.show(player, signal);
    progress.end();

    switch (player.state()) {
        case PlayState::Completed:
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
