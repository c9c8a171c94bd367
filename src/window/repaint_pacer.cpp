#include "window/repaint_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace tonemak {

RepaintPacer::RepaintPacer(QWidget* window) : QObject(window), window_(window) {
    frame_.setSingleShot(true);
    frame_.setTimerType(Qt::PreciseTimer);
    frame_.setInterval(kFrameMs);
    connect(&frame_, &QTimer::timeout, this, [this] { endFrame(); });
    window->installEventFilter(this);
}

// The window paints all that has changed since its last repaint when it is sent an update
// request; a request held back leaves the changes marked, and no further request is posted until
// one has been handled, so the one sent at the end of the frame paints them all.
bool RepaintPacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::UpdateRequest) {
        if (held_ && frame_.isActive()) {
            waiting_ = true;
            return true;
        }
        waiting_ = false;
        if (held_)
            frame_.start();
    }
    return QObject::eventFilter(watched, event);
}

void RepaintPacer::endFrame() {
    if (!waiting_)
        return;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
}

}  // namespace tonemak
