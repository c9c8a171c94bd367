#include "panel/wave_panel.h"

#include <utility>

#include "common/flag_scope.h"
#include "common/numeric.h"
#include "signal/baud_rate.h"

namespace tonemak {

namespace {

PanelBox boxOf(PanelBar bar) {
    return bar == PanelBar::Volume ? PanelBox::Volume : PanelBox::CutLevel;
}

}  // namespace

WavePanel::WavePanel() : texts_{"100", "100", "333.3333", "2000"}, values_{100, 100} {}

const Error* WavePanel::failure(PanelBox box) const {
    const std::optional<Error>& kept = failures_[index(box)];
    return kept ? &*kept : nullptr;
}

PanelChange WavePanel::changeText(PanelBox box, std::string text) {
    PanelChange change;
    if (texts_[index(box)] == text)
        return change;
    texts_[index(box)] = std::move(text);
    textRule(box, change);
    return change;
}

PanelChange WavePanel::changeValue(PanelBar bar, int value) {
    PanelChange change;
    if (values_[index(bar)] == value)
        return change;
    values_[index(bar)] = value;
    setText(boxOf(bar), std::to_string(value), change);
    change.redraw = true;
    return change;
}

// On: the baud text is saved first, so that a failure of the snap leaves it saved and the rate
// as it was; off: the saved text comes back, and whatever was typed meanwhile is lost. Either
// write of the rate brings the pulse width up to date through the rate's own rule.
PanelChange WavePanel::switchHighCompressMode(bool on) {
    PanelChange change;
    highCompressMode_ = on;
    if (on) {
        SavedBaudRate = text(PanelBox::BaudRate);
        setText(PanelBox::BaudRate, highCompressBaudText(SavedBaudRate), change);
    } else {
        setText(PanelBox::BaudRate, SavedBaudRate, change);
    }
    return change;
}

// A write by one of the rules: like a change of the box, it runs the box's rule in turn.
void WavePanel::setText(PanelBox box, std::string text, PanelChange& change) {
    if (texts_[index(box)] == text)
        return;
    texts_[index(box)] = std::move(text);
    change.texts[index(box)] = true;
    textRule(box, change);
}

// A bar that takes a new value shows it in its box as a plain whole number; the box's rule then
// gives the bar the value it already has, which raises nothing.
void WavePanel::setValue(PanelBar bar, int value, PanelChange& change) {
    if (values_[index(bar)] == value)
        return;
    values_[index(bar)] = value;
    change.values[index(bar)] = true;
    setText(boxOf(bar), std::to_string(value), change);
    change.redraw = true;
}

void WavePanel::textRule(PanelBox box, PanelChange& change) {
    switch (box) {
        case PanelBox::Volume:
            textToBar(box, PanelBar::Volume, change);
            break;
        case PanelBox::CutLevel:
            textToBar(box, PanelBar::CutLevel, change);
            break;
        case PanelBox::PulseWidth:
        case PanelBox::BaudRate:
            followOther(box, change);
            break;
    }
}

// The strict whole-number reading of the box goes to its bar; a value outside the bar's range
// is refused as the bar would refuse it. A bar that already has the value raises nothing, so
// the box then keeps its text as typed (100.4 stays 100.4, and the volume reads 100.4).
void WavePanel::textToBar(PanelBox box, PanelBar bar, PanelChange& change) {
    try {
        const int value = strictInteger(text(box));
        if (value < 0 || value > maximum(bar))
            throw Error(ErrorCode::InvalidPropertyValue);
        failures_[index(box)].reset();
        setValue(bar, value, change);
    } catch (const Error& error) {
        failures_[index(box)] = error;
        change.failed = box;
    }
}

// The short pulse width follows the baud rate, and the baud rate an edit of the width by the
// same relation turned round, computed from the width as typed. SyncGuard keeps the write of
// the one box from running the other's rule in turn.
void WavePanel::followOther(PanelBox box, PanelChange& change) {
    if (SyncGuard)
        return;
    const FlagScope guard(SyncGuard);
    const bool fromRate = box == PanelBox::BaudRate;
    const PanelBox other = fromRate ? PanelBox::PulseWidth : PanelBox::BaudRate;
    try {
        std::string followed =
            fromRate ? shortPulseWidthText(text(box)) : baudRateTextForWidth(text(box));
        failures_[index(box)].reset();
        failures_[index(other)].reset();
        setText(other, std::move(followed), change);
    } catch (const Error& error) {
        failures_[index(box)] = error;
        change.failed = box;
    }
}

}  // namespace tonemak
