#pragma once

#include <QGroupBox>

namespace tonemak {

// A frame: a captioned group box whose caption sits on its top border line, with the border
// line at half the caption's height, so that the whole height below the caption is room for the
// controls placed in it (they are positioned from the frame's top-left corner).
class FrameBox : public QGroupBox {
    Q_OBJECT

  public:
    explicit FrameBox(const QString& caption, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tonemak
