// The loads and the writes, and the window as the core's Host while they run.

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QUrl>

#include "common/vector_state.h"
#include "fastloader/turbo_tape.h"
#include "image/mzt_writer.h"
#include "loaders/file_loader.h"
#include "window/dropped_data.h"
#include "window/form1.h"
#include "window/qt_text.h"
#include "window/repaint_pacer.h"

namespace tonemak {

// A status text that has not changed is not set again: the body's progress message repeats for
// many bytes in a row. Nor is it converted again while the status line still shows what it
// showed when the same text came last.
// A text wider than the line (a recording's report, a damaged HEX file's count) is also its tool
// tip, so that the whole of it can be read, and is shown from its start: centred, it would lose
// both ends, its first words with them.
void Form1::showStatus(const std::string& text) {
    if (text == lastStatus_.text && Label3->text() == lastStatus_.shown)
        return;
    const QString status = fromUtf8(text);
    lastStatus_ = {text, status};
    if (Label3->text() == status)
        return;
    Label3->setText(status);
    const bool fits =
        Label3->fontMetrics().horizontalAdvance(status) <= Label3->contentsRect().width();
    const QString toolTip = fits ? QString() : status;
    if (Label3->toolTip() != toolTip)
        Label3->setToolTip(toolTip);
    Label3->setAlignment((fits ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
}

void Form1::processEvents() {
    if (ended_)
        throw Interrupted();
    {
        const RepaintPacer::Hold paced(*pacer_);
        QCoreApplication::processEvents();
    }
    // A repaint among the events leaves the vector registers as Qt's painting left them, which
    // would slow the writer's arithmetic until the next event (vector_state.h).
    clearUpperVectorState();
    if (ended_)
        throw Interrupted();
}

// The write reads the settings before every body byte, and they seldom change meanwhile.
const WaveParameters& Form1::waveParameters() {
    if (waveChanged_) {
        if (Option1[1]->isChecked())
            wave_.shape = WaveShape::Square;
        else if (Option1[2]->isChecked())
            wave_.shape = WaveShape::Rectangle;
        else
            wave_.shape = WaveShape::Sin;
        wave_.volume = toUtf8(Text2->text());
        wave_.cutLevel = toUtf8(Text3->text());
        waveChanged_ = false;
    }
    return wave_;
}

void Form1::Command1_Click() {
    if (ended_)
        return;
    runBusy([this] {
        const bool mtiMode = Check2->isChecked();
        const std::string path = signalOutputPath(state_, mtiMode);
        if (const Machine* machine = chosenTurboMachine()) {
            writeTurboWavFile(*machine, path);
            return;
        }
        const std::string baudText = toUtf8(Text5->text());
        writeWavFile(state_, headerFields(), baudText, path, WavHeaderTemplate, *this);
    });
}

// The fast loader's signal as the command line's --turbo writes it, at its own sample rate;
// a program the loader does not take is refused (380) before the output is touched.
void Form1::writeTurboWavFile(const Machine& machine, const std::string& path) {
    HED_SET(headerFields(), state_.image);
    const TurboTape tape(state_, machine, tonemak::kTurboSampleRate);
    tonemak::WavHeaderTemplate headerTemplate = tape.headerTemplate();
    writeWavFile(tape.plan(), tape.lengths(), path, state_.loadedFile, headerTemplate, *this);
}

void Form1::Command2_Click() {
    if (ended_)
        return;
    runBusy([this] { writeMztFile(state_, headerFields(), mztOutputPath(state_)); });
}

// Play, or Stop while a play runs.
void Form1::Form_DragDrop(const QMimeData* dropped) {
    if (!runReported([this] { showStatus(std::string()); }))
        return;
    runBusy([this, dropped] {
        const std::optional<QString> path = firstLocalFile(dropped);
        if (!path)
            return;
        std::optional<LoadResult> loaded = loadFile(toUtf8(*path), state_, *this);
        if (!loaded)
            return;
        state_ = std::move(loaded->state);
        showHeaderFields(loaded->fields);
        Label2->setText(fromUtf8(loaded->pathLine));
    });
}

// A file named on the command line takes the drop's own way in, and is refused where the drag of
// it would be, before any drop.
bool Form1::openFile(const QString& path) {
    if (busy_ || ended_)
        return false;
    QMimeData named;
    named.setUrls({QUrl::fromLocalFile(path)});
    if (!carriesLoadableFile(&named))
        return false;
    Form_DragDrop(&named);
    return true;
}

}  // namespace tonemak
