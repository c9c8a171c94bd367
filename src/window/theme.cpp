#include "window/theme.h"

#include <algorithm>
#include <cmath>

namespace tonemak {

namespace {

constexpr double kReadableContrast = 4.5;
constexpr QRgb kPreviewAxis = 0xFF0000FF;   // red 0, green 0, blue 255
constexpr QRgb kPreviewCurve = 0xFF010000;  // red 1, green 0, blue 0
// How much red the failure mark mixes into the base colour: white becomes 255, 200, 200.
constexpr double kMarkTint = 55.0 / 255.0;

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) +
           0.0722 * channel(rgb.blue());
}

QColor mix(const QColor& from, const QColor& to, double amount) {
    const auto blend = [amount](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * amount));
    };
    return QColor(blend(from.red(), to.red()), blend(from.green(), to.green()),
                  blend(from.blue(), to.blue()));
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

PreviewColours previewColours(const QPalette& palette) {
    const QColor background = palette.color(QPalette::Window);
    PreviewColours colours{kPreviewAxis, kPreviewCurve};
    if (contrastRatio(QColor(kPreviewCurve), background) < kReadableContrast) {
        const QColor text = palette.color(QPalette::WindowText);
        colours.curve = contrastRatio(text, background) >= kReadableContrast
                            ? text.rgb()
                            : (luminance(background) < 0.18 ? 0xFFFFFFFF : 0xFF000000);
    }
    // The blue is lightened (on a dark background) or darkened (on a light one) in steps until
    // it stands out; the last step, white or black, always does.
    const QColor towards = luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    for (int step = 0; step <= 20; ++step) {
        const QColor axis = mix(QColor(kPreviewAxis), towards, step / 20.0);
        if (contrastRatio(axis, background) >= kReadableContrast || step == 20) {
            colours.axis = axis.rgb();
            break;
        }
    }
    return colours;
}

QColor failureMarkColour(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    for (double tint = kMarkTint; tint > 0.0; tint -= 0.02) {
        const QColor mark = mix(base, QColor(255, 0, 0), tint);
        if (contrastRatio(mark, text) >= kReadableContrast)
            return mark;
    }
    return base;
}

}  // namespace tonemak
