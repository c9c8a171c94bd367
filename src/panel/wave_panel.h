#pragma once

// The rules of the wave parameter panel, without widgets: texts in, texts and failures out.
//
// Names kept as the program's documents give them (src/README.md says how): SavedBaudRate,
// SyncGuard.
//
// The panel has four text boxes and two scroll bars, which the window shows: the volume box
// (Text2) and its bar (HScroll1, 0 to 300), the cut-level box (Text3) and its bar (HScroll2,
// 0 to 100), the short pulse width (Text4, microseconds) and the baud rate (Text5). Each event
// of the panel is one call here, made with the new text or value; the call runs what that
// change sets off, the changes it causes in turn included, exactly as nested change
// notifications would, and leaves the texts and values that the window is then to show:
// - a bar that takes a new value writes it into its box as a whole number and asks for a
//   redraw of the preview; a box read by the strict whole-number reading moves its bar, unless
//   the bar already has that value, in which case the box keeps its text as typed;
// - the short pulse width follows the baud rate by "0.0000", the baud rate follows the width by
//   "0.000", and SyncGuard keeps either write from running the other box's rule in turn;
// - HighCompressMode on saves the baud text in SavedBaudRate and snaps the rate to one whose
//   short pulse is a whole number of samples; off writes the saved text back.
// A text that a box's rule cannot take (cleared, a lone minus sign, a value beyond its bar) is
// the box's failure, kept beside it until its next change that is taken; the rule stops there
// and nothing else changes. Setting a text or a value that a box or bar already has raises
// nothing, as with the window's controls.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "common/error.h"

namespace tonemak {

// The panel's text boxes by their role.
enum class PanelBox { Volume, CutLevel, PulseWidth, BaudRate };

// The panel's scroll bars by their role.
enum class PanelBar { Volume, CutLevel };

// What one event did beyond the texts and values that the panel now holds.
struct PanelChange {
    std::array<bool, 4> texts{};     // by PanelBox: the texts that the event rewrote
    std::array<bool, 2> values{};    // by PanelBar: the values that the event changed
    bool redraw = false;             // the preview is to be drawn afresh, after the texts are shown
    std::optional<PanelBox> failed;  // the box whose new text was not taken; failure() tells why

    bool text(PanelBox box) const { return texts[static_cast<std::size_t>(box)]; }
    bool value(PanelBar bar) const { return values[static_cast<std::size_t>(bar)]; }
};

class WavePanel {
  public:
    // The initial panel: volume and cut level "100" on bars at 100, short pulse width
    // "333.3333", baud rate "2000", HighCompressMode off, SavedBaudRate empty.
    WavePanel();

    const std::string& text(PanelBox box) const { return texts_[index(box)]; }
    int value(PanelBar bar) const { return values_[index(bar)]; }
    static int maximum(PanelBar bar) { return bar == PanelBar::Volume ? 300 : 100; }
    bool highCompressMode() const { return highCompressMode_; }

    // The baud text as it stood when HighCompressMode was last switched on.
    const std::string& savedBaudRate() const { return SavedBaudRate; }

    // The failure that the box's last change met, kept until its next change that is taken;
    // null while the box holds a text it took.
    const Error* failure(PanelBox box) const;

    // The box's text has become `text`, typed or set. Its failures are kept beside the box,
    // never thrown.
    PanelChange changeText(PanelBox box, std::string text);

    // The bar's value has become `value` (from 0 to its maximum).
    PanelChange changeValue(PanelBar bar, int value);

    // HighCompressMode switched on or off. Throws the snap's failure: division by zero (11)
    // for a rate of 0 or one whose sample count rounds to 0, overflow (6) when the count does
    // not fit 16 bits; the mode is then on, SavedBaudRate holds the text, the rate is unchanged.
    PanelChange switchHighCompressMode(bool on);

  private:
    static std::size_t index(PanelBox box) { return static_cast<std::size_t>(box); }
    static std::size_t index(PanelBar bar) { return static_cast<std::size_t>(bar); }

    void setText(PanelBox box, std::string text, PanelChange& change);
    void setValue(PanelBar bar, int value, PanelChange& change);
    void textRule(PanelBox box, PanelChange& change);
    void textToBar(PanelBox box, PanelBar bar, PanelChange& change);
    void followOther(PanelBox box, PanelChange& change);

    std::array<std::string, 4> texts_;
    std::array<int, 2> values_;
    std::array<std::optional<Error>, 4> failures_;
    bool highCompressMode_ = false;
    std::string SavedBaudRate;
    bool SyncGuard = false;  // set while the rule of the baud rate or the pulse width runs
};

}  // namespace tonemak
