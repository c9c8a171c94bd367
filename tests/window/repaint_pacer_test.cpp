// Repaints while the core processes events: at most one a frame, the latest state painted at the
// end of the frame, nothing lost; and the window's status line during a "Wav Out".

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "window/repaint_pacer.h"
#include "window_test_support.h"

using tonemak::RepaintPacer;
using tonemak::testing::fileListData;
using tonemak::testing::sendDrop;
using tonemak::testing::tapeHeader;
using tonemak::testing::TestForm;
using tonemak::testing::writeBytes;

namespace {

// Counts the paints of a widget and keeps the text of the label it watches at the last one.
class PaintRecorder : public QObject {
  public:
    explicit PaintRecorder(QLabel* label) : label_(label) { label->installEventFilter(this); }

    int paints = 0;
    QString lastPainted;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint) {
            ++paints;
            lastPainted = label_->text();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QLabel* label_;
};

// The most paints that pacing lets through in `elapsedMs`: one at the start and one at the end of
// every frame after it. A timer may come a millisecond early; the slack allows for it.
qint64 pacedPaintLimit(qint64 elapsedMs) {
    return elapsedMs / (RepaintPacer::kFrameMs - 1) + 2;
}

// A shown window with a label and its pacer.
struct PacedWindow {
    PacedWindow() : label(new QLabel(&window)), pacer(new RepaintPacer(&window)) {
        window.resize(200, 40);
        label->setGeometry(4, 4, 190, 20);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return;
        // Whatever the first showing left to paint is painted before the case starts.
        QTest::qWait(3 * RepaintPacer::kFrameMs);
    }

    QWidget window;
    QLabel* label;
    RepaintPacer* pacer;
};

QByteArray bodyImage(int bodyLength) {
    QByteArray image = tapeHeader(0x01, QByteArray("GAME\r           "),
                                  static_cast<std::uint16_t>(bodyLength), 0x1200, 0x1200);
    for (int i = 0; i < bodyLength; ++i) image.append(static_cast<char>((i * 37 + 11) & 0xFF));
    return image;
}

}  // namespace

class RepaintPacerTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { tonemak::testing::pinEnvironment(); }

    // Not held, every change is painted as soon as the events are processed, as without a pacer.
    void unheldChangesPaintAtOnce() {
        PacedWindow shown;
        PaintRecorder recorder(shown.label);
        for (int i = 1; i <= 20; ++i) {
            shown.label->setText(QString::number(i));
            QApplication::processEvents();
            QCOMPARE(recorder.paints, i);
            QCOMPARE(recorder.lastPainted, QString::number(i));
        }
        QVERIFY(!shown.pacer->isWaiting());
    }

    // Held, a burst of changes is painted at most once a frame, the first change at once and the
    // last one at the end of its frame; a change after a quiet frame is painted at once again.
    void heldBurstPaintsOnceAFrame() {
        PacedWindow shown;
        PaintRecorder recorder(shown.label);
        constexpr int changes = 3000;
        QElapsedTimer burst;
        burst.start();
        for (int i = 1; i <= changes; ++i) {
            shown.label->setText(QString::number(i));
            const RepaintPacer::Hold held(*shown.pacer);
            QApplication::processEvents();
            if (i == 1)
                QCOMPARE(recorder.lastPainted, QStringLiteral("1"));
        }
        const qint64 elapsed = burst.elapsed();
        QVERIFY2(
            recorder.paints <= pacedPaintLimit(elapsed),
            qPrintable(QStringLiteral("%1 paints in %2 ms").arg(recorder.paints).arg(elapsed)));
        QTRY_COMPARE(recorder.lastPainted, QString::number(changes));
        QVERIFY(!shown.pacer->isWaiting());

        QTest::qWait(2 * RepaintPacer::kFrameMs);
        const int before = recorder.paints;
        shown.label->setText(QStringLiteral("after a quiet frame"));
        {
            const RepaintPacer::Hold held(*shown.pacer);
            QApplication::processEvents();
        }
        QCOMPARE(recorder.paints, before + 1);
        QCOMPARE(recorder.lastPainted, QStringLiteral("after a quiet frame"));
    }

    // A change whose repaint waits for the end of the frame is already what the widget renders
    // when asked for a picture of itself, and the window's picture shows it too.
    void grabShowsAWaitingChange() {
        PacedWindow shown;
        PaintRecorder recorder(shown.label);
        const RepaintPacer::Hold held(*shown.pacer);
        // The first change is painted at once, the next one within its frame waits.
        for (int i = 1; i <= 1000 && !shown.pacer->isWaiting(); ++i) {
            shown.label->setText(QString::number(i));
            QApplication::processEvents();
        }
        QVERIFY(shown.pacer->isWaiting());
        const QString waiting = shown.label->text();
        QVERIFY(recorder.lastPainted != waiting);

        recorder.lastPainted.clear();
        (void)shown.label->grab();
        QCOMPARE(recorder.lastPainted, waiting);
        recorder.lastPainted.clear();
        (void)shown.window.grab();
        QCOMPARE(recorder.lastPainted, waiting);
        QVERIFY(shown.pacer->isWaiting());
    }

    // "Wav Out" of a body of 4,000 bytes shows about a thousand progress texts; the status line
    // is painted at most once a frame meanwhile, and at the end with the last text.
    void statusLineDuringAWavOut() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        writeBytes(folder.filePath("GAME.mzt"), bodyImage(4000));
        TestForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(sendDrop(form, *fileListData({folder.filePath("GAME.mzt")})));
        QTest::qWait(3 * RepaintPacer::kFrameMs);

        PaintRecorder recorder(form.Label3);
        QElapsedTimer write;
        write.start();
        form.Command1->click();
        const qint64 elapsed = write.elapsed();
        QVERIFY(form.reports.empty());
        QVERIFY(form.statuses.size() > 900);
        QCOMPARE(form.Label3->text(), QStringLiteral("Completion"));
        QVERIFY2(
            recorder.paints <= pacedPaintLimit(elapsed),
            qPrintable(QStringLiteral("%1 paints in %2 ms").arg(recorder.paints).arg(elapsed)));
        QTRY_COMPARE(recorder.lastPainted, QStringLiteral("Completion"));
    }
};

QTEST_MAIN(RepaintPacerTest)
#include "repaint_pacer_test.moc"
