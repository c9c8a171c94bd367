#pragma once

#include <QRect>
#include <cmath>

namespace tonemak {

// Control positions and sizes are laid out in twips (1/1440 inch) and turned into pixels at the
// screen's logical resolution, 15 twips a pixel at 96 dots per inch. Each edge is rounded on its
// own, so that neighbouring controls that touch in twips also touch in pixels.
class TwipsScale {
  public:
    TwipsScale(double dotsPerInchX, double dotsPerInchY)
        : twipsPerPixelX_(1440.0 / dotsPerInchX), twipsPerPixelY_(1440.0 / dotsPerInchY) {}

    double twipsPerPixelX() const { return twipsPerPixelX_; }
    double twipsPerPixelY() const { return twipsPerPixelY_; }

    int x(int twips) const { return static_cast<int>(std::lround(twips / twipsPerPixelX_)); }
    int y(int twips) const { return static_cast<int>(std::lround(twips / twipsPerPixelY_)); }

    QRect rect(int left, int top, int width, int height) const {
        const int l = x(left);
        const int t = y(top);
        return QRect(l, t, x(left + width) - l, y(top + height) - t);
    }

  private:
    double twipsPerPixelX_;
    double twipsPerPixelY_;
};

}  // namespace tonemak
