#pragma once

#include <QFrame>
#include <QImage>
#include <QRgb>

namespace tonemak {

// A picture box: a sunken frame around a persistent image that keeps what is drawn on it, with a
// user coordinate system over the image and a current drawing position. Drawing goes into the
// image only, so it works as well while the box is out of view or before it is first shown;
// the box repaints from the image whenever it is uncovered.
class PictureBox : public QFrame {
    Q_OBJECT

  public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The user coordinates of the image's left and top edges and its width and height in user
    // units; y grows downwards when height is positive.
    void setScale(double left, double top, double width, double height);

    // Fills the image with the background colour; the current position becomes (0, 0).
    void cls();

    // A one-pixel solid line from (x1, y1) to (x2, y2) in user coordinates, both end pixels
    // included, cut off at the image's edges. The current position becomes (x2, y2).
    void line(double x1, double y1, double x2, double y2, QRgb colour);

    // The same from the current position.
    void lineTo(double x2, double y2, QRgb colour);

    double currentX() const { return currentX_; }
    double currentY() const { return currentY_; }

    // The drawing area: the frame's contents, sized to the box in device pixels (its device
    // pixel ratio is the box's).
    const QImage& image();

  Q_SIGNALS:
    // The drawing no longer fits the box: the image was made afresh, empty, for a screen of
    // another pixel ratio, or the palette (a theme) changed. Whoever drew it draws it again.
    void redrawNeeded();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void fitImage();
    double pixelX(double x) const;
    double pixelY(double y) const;
    void plotClipped(double px1, double py1, double px2, double py2, QRgb colour);

    QImage image_;
    double scaleLeft_ = 0;
    double scaleTop_ = 0;
    double scaleWidth_ = 1;
    double scaleHeight_ = 1;
    double currentX_ = 0;
    double currentY_ = 0;
};

}  // namespace tonemak
