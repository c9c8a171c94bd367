#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

namespace tonemak {

// Paces the repaints of a window while they are held: a repaint asked for less than a frame
// after the last one waits for the end of that frame, and then paints whatever stands by then.
// A write shows a new progress text about every 64 body bytes and processes the window's events
// before every byte, so unpaced the status line would be painted a thousand times a second, far
// more often than any screen shows a frame; paced, it is painted once a frame, with the latest
// text. A repaint asked for after a frame without one is painted at once, and nothing waits for
// longer than a frame, held or not. Only the painting waits: the widgets' texts and states, and
// what QWidget::grab() renders from them, change when they are set.
class RepaintPacer : public QObject {
    Q_OBJECT

  public:
    static constexpr int kFrameMs = 16;  // a screen shows a frame about every 16 ms

    // Paces `window`, a top-level widget, which owns the pacer.
    explicit RepaintPacer(QWidget* window);

    // Holds the window's repaints to the pace for the span of a block.
    class Hold {
      public:
        explicit Hold(RepaintPacer& pacer) : pacer_(pacer), wasHeld_(pacer.held_) {
            pacer_.held_ = true;
        }
        ~Hold() { pacer_.held_ = wasHeld_; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        RepaintPacer& pacer_;
        bool wasHeld_;
    };

    // True while a repaint waits for the end of the frame.
    bool isWaiting() const { return waiting_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void endFrame();

    QWidget* window_;
    QTimer frame_;  // runs from a paced repaint to the end of its frame
    bool held_ = false;
    bool waiting_ = false;
};

}  // namespace tonemak
