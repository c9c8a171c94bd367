// "Play": the signal of "Wav Out" rendered into memory and handed to a Player, which plays it on
// the window's event loop. The window's side of a play is three steps: startPlay renders the
// signal and starts the player, playChanged follows the player's notifications, and endPlay
// makes the window ready again. The window is busy (playBusy_) from the first to the last.

#include <QLineEdit>
#include <QPushButton>

#include "audio/sound_card_player.h"
#include "fastloader/turbo_play.h"
#include "window/form1.h"
#include "window/qt_text.h"

namespace tonemak {

void Form1::Command3_Click() {
    if (ended_)
        return;
    if (playing_) {
        player_->stop();  // its notification ends the play
        return;
    }
    if (!busy_)
        startPlay();
}

void Form1::startPlay() {
    playBusy_.emplace(*this);
    try {
        // The signal of "Wav Out", HED_SET first, with the writer's messages and events.
        const Machine* machine = chosenTurboMachine();
        playSignal_ = machine
                          ? renderTurboPlaySignal(state_, headerFields(), *machine, *this)
                          : renderPlaySignal(state_, headerFields(), toUtf8(Text5->text()), *this);
        if (!player_) {
            player_ = playerFactory_ ? playerFactory_() : std::make_unique<SoundCardPlayer>();
            player_->setListener([this] { playChanged(); });
        }
        playing_ = true;
        Command3->setText(QStringLiteral("Stop"));
        playBusy_->lend(Command3);
        player_->start(playSignal_.samples);
    } catch (...) {
        if (playing_ && !ended_)
            showStatus("Stopped");  // the output refused a signal made for it
        playing_ = false;
        Command3->setText(QStringLiteral("Play"));
        if (ended_) {
            playBusy_->abandon();
            playBusy_.reset();
            endProgram();
            return;
        }
        report(failureInFlight());
        playBusy_.reset();
    }
}

void Form1::playChanged() {
    if (!playing_)
        return;
    switch (player_->state()) {
        case PlayState::Playing:
            showStatus(playStatus(player_->position(), playSignal_));
            return;
        case PlayState::Completed:
            showStatus("Completion");
            break;
        case PlayState::Stopped:
        case PlayState::Failed:
            showStatus("Stopped");
            break;
        case PlayState::Idle:
            return;
    }
    endPlay();
}

// A failed play is reported while Command1 and Command2 are still disabled, as every failure
// is; then the window is ready again.
void Form1::endPlay() {
    playing_ = false;
    const std::optional<Error> failure =
        player_->state() == PlayState::Failed ? player_->failure() : std::nullopt;
    Command3->setText(QStringLiteral("Play"));
    playBusy_->disableButtons();
    if (failure && !ended_)
        report(*failure);
    playSignal_ = PlaySignal();
    playBusy_.reset();
}

}  // namespace tonemak
