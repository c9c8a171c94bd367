#pragma once

// The window's own colours, taken from the palette so that they read in light and dark themes
// alike.

#include <QColor>
#include <QPalette>
#include <QRgb>

namespace tonemak {

// The contrast ratio of two colours, 1 to 21, by their relative luminance (sRGB).
double contrastRatio(const QColor& a, const QColor& b);

struct PreviewColours {
    QRgb axis;
    QRgb curve;
};

// The preview's axis and curve over the palette's window colour. Where the window is light
// they are the preview's own blue (0, 0, 255) and near-black (1, 0, 0); where those would not
// stand out (a dark theme) the axis is that blue lightened and the curve the palette's text
// colour, each with a contrast ratio of at least 4.5 to the background.
PreviewColours previewColours(const QPalette& palette);

// The background of a text box whose text was not taken: the palette's base colour tinted
// towards red (on white, 255, 200, 200), as little less as keeps the box's text at a contrast
// ratio of at least 4.5.
QColor failureMarkColour(const QPalette& palette);

}  // namespace tonemak
