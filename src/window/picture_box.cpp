#include "window/picture_box.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tonemak {

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setFocusPolicy(Qt::NoFocus);
}

void PictureBox::setScale(double left, double top, double width, double height) {
    scaleLeft_ = left;
    scaleTop_ = top;
    scaleWidth_ = width;
    scaleHeight_ = height;
}

const QImage& PictureBox::image() {
    fitImage();
    return image_;
}

// The image follows the box's contents size, in the pixels of the screen it is shown on: at 150 %
// or 200 % the preview is drawn at that resolution, not enlarged from a smaller image. A box
// that has been laid out but not yet shown has had no resize event, so every drawing operation
// checks the size first.
void PictureBox::fitImage() {
    const qreal ratio = devicePixelRatioF();
    const QSize size = (QSizeF(contentsRect().size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (image_.size() != size || image_.devicePixelRatio() != ratio) {
        const bool resolutionChanged = !image_.isNull() && image_.devicePixelRatio() != ratio;
        image_ = QImage(size, QImage::Format_RGB32);
        image_.setDevicePixelRatio(ratio);
        image_.fill(palette().color(QPalette::Window));
        if (resolutionChanged)
            Q_EMIT redrawNeeded();
    }
}

void PictureBox::cls() {
    fitImage();
    image_.fill(palette().color(QPalette::Window));
    currentX_ = 0;
    currentY_ = 0;
    update();
}

double PictureBox::pixelX(double x) const {
    return (x - scaleLeft_) * image_.width() / scaleWidth_;
}

double PictureBox::pixelY(double y) const {
    return (y - scaleTop_) * image_.height() / scaleHeight_;
}

void PictureBox::line(double x1, double y1, double x2, double y2, QRgb colour) {
    fitImage();
    plotClipped(pixelX(x1), pixelY(y1), pixelX(x2), pixelY(y2), colour);
    currentX_ = x2;
    currentY_ = y2;
    update();
}

void PictureBox::lineTo(double x2, double y2, QRgb colour) {
    line(currentX_, currentY_, x2, y2, colour);
}

// A point lies in the pixel whose square holds it (floor of the pixel coordinate). The segment
// is first cut to a margin around the image, so that far-off points cost no time, and then
// rasterised with Bresenham's algorithm; pixels outside the image are left out.
void PictureBox::plotClipped(double px1, double py1, double px2, double py2, QRgb colour) {
    if (!std::isfinite(px1) || !std::isfinite(py1) || !std::isfinite(px2) || !std::isfinite(py2))
        return;
    const double xMin = -1.0;
    const double yMin = -1.0;
    const double xMax = image_.width() + 1.0;
    const double yMax = image_.height() + 1.0;

    // Liang-Barsky clipping against the margin rectangle.
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = px2 - px1;
    const double dy = py2 - py1;
    const std::pair<double, double> edges[] = {
        {-dx, px1 - xMin}, {dx, xMax - px1}, {-dy, py1 - yMin}, {dy, yMax - py1}};
    for (const auto& [p, q] : edges) {
        if (p == 0.0) {
            if (q < 0.0)
                return;
        } else {
            const double t = q / p;
            if (p < 0.0) {
                if (t > t1)
                    return;
                t0 = std::max(t0, t);
            } else {
                if (t < t0)
                    return;
                t1 = std::min(t1, t);
            }
        }
    }
    int x = static_cast<int>(std::floor(px1 + t0 * dx));
    int y = static_cast<int>(std::floor(py1 + t0 * dy));
    const int xEnd = static_cast<int>(std::floor(px1 + t1 * dx));
    const int yEnd = static_cast<int>(std::floor(py1 + t1 * dy));

    const int stepX = x < xEnd ? 1 : -1;
    const int stepY = y < yEnd ? 1 : -1;
    const int spanX = std::abs(xEnd - x);
    const int spanY = -std::abs(yEnd - y);
    int error = spanX + spanY;
    for (;;) {
        if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height())
            image_.setPixel(x, y, colour);
        if (x == xEnd && y == yEnd)
            break;
        const int twice = 2 * error;
        if (twice >= spanY) {
            error += spanY;
            x += stepX;
        }
        if (twice <= spanX) {
            error += spanX;
            y += stepY;
        }
    }
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    fitImage();
    QPainter painter(this);
    painter.drawImage(contentsRect().topLeft(), image_);
}

void PictureBox::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        Q_EMIT redrawNeeded();
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    fitImage();
}

}  // namespace tonemak
