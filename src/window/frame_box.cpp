#include "window/frame_box.h"

#include <qdrawutil.h>
#include <QPainter>

namespace tonemak {

FrameBox::FrameBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

void FrameBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int captionLeft = metrics.averageCharWidth();
    const int lineTop = metrics.height() / 2;

    // An etched line, as frames have always been drawn; the style's group-box frame would
    // leave room for a caption above it.
    qDrawShadeRect(&painter, rect().adjusted(0, lineTop, 0, 0), palette(), true, 1, 0);

    if (title().isEmpty())
        return;
    const int gap = metrics.averageCharWidth() / 2;
    const QRect caption(captionLeft, 0, metrics.horizontalAdvance(title()), metrics.height());
    painter.fillRect(caption.adjusted(-gap, 0, gap, 0), palette().brush(QPalette::Window));
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title());
}

}  // namespace tonemak
