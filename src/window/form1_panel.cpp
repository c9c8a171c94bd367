// The wave parameter panel's controls, wired to its rules in WavePanel.

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "common/flag_scope.h"
#include "machines/machines.h"
#include "window/form1.h"
#include "window/qt_text.h"
#include "window/theme.h"

namespace tonemak {

namespace {

// Which baud rate the machines read: the initial 2000 is the MZ-80B family's, and the other
// machines cannot load a signal at that rate.
QString baudRateGuidanceText() {
    return QString::fromStdString(baudRateGuidance());
}

constexpr PanelBox kPanelBoxes[] = {PanelBox::Volume, PanelBox::CutLevel, PanelBox::PulseWidth,
                                    PanelBox::BaudRate};

}  // namespace

// Each handler hands the control's new text or value to the panel's rules and shows what they
// leave. The writes that show it raise the controls' own notifications, which are not handed on
// again: the rules have already run everything that one change sets off.
void Form1::HScroll1_Change() {
    runPanel([this] { return panel_.changeValue(PanelBar::Volume, HScroll1->value()); });
}

void Form1::HScroll2_Change() {
    runPanel([this] { return panel_.changeValue(PanelBar::CutLevel, HScroll2->value()); });
}

void Form1::Text2_Change() {
    runPanel([this] { return panel_.changeText(PanelBox::Volume, toUtf8(Text2->text())); });
}

void Form1::Text3_Change() {
    runPanel([this] { return panel_.changeText(PanelBox::CutLevel, toUtf8(Text3->text())); });
}

void Form1::Text4_Change() {
    runPanel([this] { return panel_.changeText(PanelBox::PulseWidth, toUtf8(Text4->text())); });
}

void Form1::Text5_Change() {
    runPanel([this] { return panel_.changeText(PanelBox::BaudRate, toUtf8(Text5->text())); });
}

// A failure of the switch goes to a message box; the box stays checked.
void Form1::Check3_Click() {
    runPanel([this] { return panel_.switchHighCompressMode(Check3->isChecked()); });
}

// Any shape button: the preview shows the shape now selected.
void Form1::Option1_Click(int /*index*/) {
    if (ended_)
        return;
    runReported([this] { DRAW(); });
}

// The failures of a box's rules come from texts the user is still typing (a box cleared to type
// a new value, a lone minus sign), so panel_ keeps them beside the box rather than raising
// them; whatever else fails, and a failure met while showing the outcome, is reported as every
// handler's is.
template <typename Event>
void Form1::runPanel(Event&& event) {
    if (ended_ || showingPanel_)
        return;
    std::optional<PanelChange> change;
    if (runReported([&] { change = event(); }))
        runReported([&] { showPanel(*change); });
    machineFollowsBaudRate();
}

// The texts and values first, then the marks of the boxes, then the preview, which reads the
// texts just shown.
void Form1::showPanel(const PanelChange& change) {
    {
        const FlagScope showing(showingPanel_);
        for (const PanelBox box : kPanelBoxes)
            if (change.text(box))
                panelBox(box)->setText(fromUtf8(panel_.text(box)));
        for (const PanelBar bar : {PanelBar::Volume, PanelBar::CutLevel})
            if (change.value(bar))
                (bar == PanelBar::Volume ? HScroll1 : HScroll2)->setValue(panel_.value(bar));
    }
    for (const PanelBox box : kPanelBoxes) {
        if (change.failed == box)
            showFieldFailure(box);
        else if (panel_.failure(box) == nullptr)
            clearFieldFailure(box);
    }
    if (change.redraw)
        DRAW();
}

QLineEdit* Form1::panelBox(PanelBox box) const {
    switch (box) {
        case PanelBox::Volume:
            return Text2;
        case PanelBox::CutLevel:
            return Text3;
        case PanelBox::PulseWidth:
            return Text4;
        case PanelBox::BaudRate:
            return Text5;
    }
    return nullptr;
}

// A failure of a panel text box marks the box and puts the number and description in its tool
// tip, shown at once beside the box while the user types in it. The layout does not move.
void Form1::showFieldFailure(PanelBox which) {
    QLineEdit* const box = panelBox(which);
    marked_[static_cast<std::size_t>(which)] = true;
    QPalette marked = box->palette();
    marked.setColor(QPalette::Base, failureMarkColour(box->parentWidget()->palette()));
    box->setPalette(marked);
    const QString text = errorText(*panel_.failure(which));
    box->setToolTip(text);
    box->setAccessibleDescription(text);
    if (box->hasFocus()) {
        // Beside the box and, where the text allows, inside the panel. Qt puts a tool tip a
        // pointer's height below the point given, which from the box's top edge is about its
        // lower edge.
        const QWidget* const panel = box->parentWidget();
        const int tipWidth = QFontMetrics(QToolTip::font()).horizontalAdvance(text) + 12;
        QPoint at = box->pos();
        at.setX(std::max(0, std::min(at.x(), panel->width() - tipWidth)));
        QToolTip::showText(panel->mapToGlobal(at), text, box);
    }
}

void Form1::clearFieldFailure(PanelBox which) {
    bool& marked = marked_[static_cast<std::size_t>(which)];
    if (!marked)
        return;
    marked = false;
    QLineEdit* const box = panelBox(which);
    box->setPalette(QPalette());
    if (QToolTip::isVisible() && QToolTip::text() == box->toolTip())
        QToolTip::hideText();
    box->setToolTip(restingToolTip(which));
    box->setAccessibleDescription(restingDescription(which));
}

// The tool tip of a box that shows no failure: the baud rate's guidance, or none.
QString Form1::restingToolTip(PanelBox box) {
    return box == PanelBox::BaudRate ? baudRateGuidanceText() : QString();
}

// The description of a box, and of its scroll bar, while it shows no failure.
QString Form1::restingDescription(PanelBox box) {
    switch (box) {
        case PanelBox::Volume:
            return QStringLiteral("Percent, 0 to 300");
        case PanelBox::CutLevel:
            return QStringLiteral("The level the pulse is clipped at, percent, 0 to 100");
        case PanelBox::PulseWidth:
            return QStringLiteral("Microseconds; follows the baud rate and sets it");
        case PanelBox::BaudRate:
            return QStringLiteral("Bits per second. ") + baudRateGuidanceText();
    }
    return QString();
}

void Form1::recolourFieldFailures() {
    for (const PanelBox each : kPanelBoxes) {
        if (!marked_[static_cast<std::size_t>(each)])
            continue;
        QLineEdit* const box = panelBox(each);
        QPalette marked = box->palette();
        marked.setColor(QPalette::Base, failureMarkColour(palette()));
        box->setPalette(marked);
    }
}

const Error* Form1::fieldFailure(const QLineEdit* box) const {
    for (const PanelBox each : kPanelBoxes)
        if (panelBox(each) == box)
            return panel_.failure(each);
    return nullptr;
}

}  // namespace tonemak
