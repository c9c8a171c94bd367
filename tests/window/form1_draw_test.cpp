// The waveform preview: DRAW on Picture1, checked on the pixels of its persistent image.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <memory>
#include <set>

#include "signal/pulse.h"
#include "window/picture_box.h"
#include "window_test_support.h"

using tonemak::testing::TestForm;

namespace {

constexpr QRgb kCurve = 0xFF010000;
constexpr QRgb kAxis = 0xFF0000FF;

// The pixel that a user coordinate lands in (x from -0.1 to 1.1, y from 0 to 257 over the
// image).
int column(const QImage& image, double x) {
    return static_cast<int>(std::floor((x + 0.1) * image.width() / 1.2));
}
int row(const QImage& image, double y) {
    return static_cast<int>(std::floor(y * image.height() / 257.0));
}

// The phases DRAW visits, in single precision as it steps them.
std::vector<float> drawPhases() {
    std::vector<float> phases;
    for (float p = -0.5f; p <= 1.1f; p = p + 0.01f) phases.push_back(p);
    return phases;
}

bool columnHasCurve(const QImage& image, int x, int y) {
    return x >= 0 && x < image.width() && y >= 0 && y < image.height() &&
           image.pixel(x, y) == kCurve;
}

}  // namespace

class Form1DrawTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TestForm> form;

    QRgb background() const { return form->Picture1->palette().color(QPalette::Window).rgb(); }
    int axisRow() const { return row(form->Picture1->image(), 127.0); }

  private Q_SLOTS:
    void initTestCase() { tonemak::testing::pinEnvironment(); }
    void init() { form = std::make_unique<TestForm>(); }
    void cleanup() { form.reset(); }

    void phasesStepInSinglePrecision() {
        const std::vector<float> phases = drawPhases();
        QCOMPARE(phases.size(), std::size_t(161));
        QVERIFY(std::fabs(phases[50] - -1.94e-7f) < 1e-8f);
        QVERIFY(phases.back() < 1.1f);
        QVERIFY(phases.back() > 1.0999f);
    }

    // Drawn at start-up, with the panel out of view and the window never shown.
    void drawnAtStartUp() {
        QVERIFY(!form->isVisible());
        const QImage image = form->Picture1->image();
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
        QCOMPARE(colours, (std::set<QRgb>{background(), kAxis, kCurve}));
    }

    // Every point of the curve that lies in the drawing area is drawn, with the sample value that
    // W gives at its phase, and the axis crosses the whole width where the curve leaves it free.
    void curveFollowsW_data() {
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("cutLevel");
        QTest::newRow("sin 100 100") << 0 << "100"
                                     << "100";
        QTest::newRow("sin 300 100") << 0 << "300"
                                     << "100";
        QTest::newRow("sin 100 50") << 0 << "100"
                                    << "50";
        QTest::newRow("square 100 100") << 1 << "100"
                                        << "100";
        QTest::newRow("square 60 -50") << 1 << "60"
                                       << "-50";
    }

    void curveFollowsW() {
        QFETCH(int, shape);
        QFETCH(QString, volume);
        QFETCH(QString, cutLevel);
        form->Option1[static_cast<std::size_t>(shape)]->setChecked(true);
        form->Text2->setText(volume);
        form->Text3->setText(cutLevel);
        form->reports.clear();
        form->DRAW();
        const QImage image = form->Picture1->image();
        const tonemak::WaveValues wave = tonemak::waveValues(form->waveParameters());
        for (const float p : drawPhases()) {
            const int x = column(image, static_cast<double>(p));
            const int y = row(image, 255.0 - tonemak::W(p, wave));
            if (x < 0 || x >= image.width() || y < 0 || y >= image.height())
                continue;
            QVERIFY2(image.pixel(x, y) == kCurve, qPrintable(QString::number(double(p))));
        }
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, axisRow());
            QVERIFY(pixel == kAxis || pixel == kCurve);
        }
        QVERIFY(form->reports.empty());
    }

    // A change of a control the preview depends on draws it again from the new setting, whichever
    // way the change comes: the drawing its handler makes is the one DRAW makes afterwards.
    void redrawnFromTheChangedSetting_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("value");
        QTest::newRow("volume typed") << "Text2" << 40;
        QTest::newRow("volume bar") << "HScroll1" << 250;
        QTest::newRow("cut level typed") << "Text3" << 30;
        QTest::newRow("cut level bar") << "HScroll2" << 60;
        QTest::newRow("shape") << "Option1_1" << 0;
    }

    void redrawnFromTheChangedSetting() {
        QFETCH(QString, control);
        QFETCH(int, value);
        const QImage before = form->Picture1->image().copy();
        if (control == QLatin1String("Text2"))
            form->Text2->setText(QString::number(value));
        else if (control == QLatin1String("Text3"))
            form->Text3->setText(QString::number(value));
        else if (control == QLatin1String("HScroll1"))
            form->HScroll1->setValue(value);
        else if (control == QLatin1String("HScroll2"))
            form->HScroll2->setValue(value);
        else
            form->Option1[1]->click();
        const QImage drawnByTheChange = form->Picture1->image().copy();
        QVERIFY(drawnByTheChange != before);
        form->DRAW();
        QCOMPARE(drawnByTheChange, form->Picture1->image());
        QVERIFY(form->reports.empty());
    }

    // Volume 0: W gives 128 everywhere, so the curve lies on the axis and covers it in black
    // across the whole width; nothing else is drawn.
    void volumeZeroLiesOnTheAxis() {
        form->Text2->setText(QStringLiteral("0"));
        form->DRAW();
        const QImage image = form->Picture1->image();
        QCOMPARE(axisRow(), image.height() == 65 ? 32 : axisRow());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), y == axisRow() ? kCurve : background());
    }

    // Square: the curve sits at 0 (y = 255, the bottom row) and 256 (y = -1, just above the top
    // edge, cut off); each jump between the levels is a steep segment through every row.
    void squareJumps() {
        form->Option1[1]->setChecked(true);
        form->DRAW();
        const QImage image = form->Picture1->image();
        const int bottom = row(image, 255.0);
        QCOMPARE(bottom, image.height() - 1);
        const auto jumpSpansAllRows = [&](double phase) {
            for (int y = 0; y < image.height(); ++y) {
                bool found = false;
                for (int x = column(image, phase - 0.01); x <= column(image, phase + 0.01) + 1; ++x)
                    found = found || columnHasCurve(image, x, y);
                if (!found)
                    return false;
            }
            return true;
        };
        QVERIFY(jumpSpansAllRows(0.0));
        QVERIFY(jumpSpansAllRows(0.5));
        QVERIFY(jumpSpansAllRows(1.0));
        // Low from the left edge to 0 and from 0.5 to 1: the bottom row only.
        // High from 0 to 0.5 and from 1 on: above the top edge, so nothing but the axis.
        const auto onlyRow = [&](double from, double to, int curveRow) {
            for (int x = column(image, from); x <= column(image, to); ++x)
                for (int y = 0; y < image.height(); ++y) {
                    const QRgb expected = y == curveRow    ? kCurve
                                          : y == axisRow() ? kAxis
                                                           : background();
                    if (image.pixel(x, y) != expected)
                        return false;
                }
            return true;
        };
        QVERIFY(onlyRow(-0.1, -0.02, bottom));
        QVERIFY(onlyRow(0.03, 0.47, -1));
        QVERIFY(onlyRow(0.53, 0.97, bottom));
        QVERIFY(onlyRow(1.03, 1.09, -1));
    }

    // The peaks of the sine at volume 100 reach 256 (y = -1), cut off at the top edge; the
    // trough reaches 0 (y = 255) in the bottom row; the curve runs from the left edge to the
    // right edge.
    void clippedAtTheEdges() {
        form->DRAW();
        const QImage image = form->Picture1->image();
        const tonemak::WaveValues wave = tonemak::waveValues(form->waveParameters());
        QCOMPARE(tonemak::W(0.25f, wave), 256);
        const auto curveInRow = [&](int y, double from, double to) {
            for (int x = column(image, from); x <= column(image, to); ++x)
                if (columnHasCurve(image, x, y))
                    return true;
            return false;
        };
        QVERIFY(curveInRow(0, 0.2, 0.3));
        QVERIFY(curveInRow(image.height() - 1, 0.7, 0.8));
        // At the peak nothing lies below the top row but the axis.
        const int peak = column(image, 0.25);
        for (int y = 1; y < image.height(); ++y)
            QCOMPARE(image.pixel(peak, y), y == axisRow() ? kAxis : background());
        bool left = false;
        bool right = false;
        for (int y = 0; y < image.height(); ++y) {
            left = left || columnHasCurve(image, 0, y);
            right = right || columnHasCurve(image, image.width() - 1, y);
        }
        QVERIFY(left);
        QVERIFY(right);
    }

    // Each drawing starts from a cleared box: no trace of an earlier curve remains.
    void eachDrawingStartsClear() {
        form->DRAW();
        const QImage sine = form->Picture1->image().copy();
        form->Option1[1]->setChecked(true);
        form->DRAW();
        QVERIFY(form->Picture1->image() != sine);
        form->Option1[0]->setChecked(true);
        form->DRAW();
        QCOMPARE(form->Picture1->image(), sine);
        QCOMPARE(form->Picture1->currentX(), double(drawPhases().back()));
    }

    // The box shows its persistent image: a repaint needs no drawing.
    void shownFromThePersistentImage() {
        form->Check1->click();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QImage image = form->Picture1->image();
        const QImage shown = form->Picture1->grab().toImage().convertToFormat(image.format());
        QCOMPARE(shown.copy(form->Picture1->contentsRect()), image);
    }

    // An error from W ends the drawing and the handler; what was drawn stays (here the axis:
    // the first points, before the error, lie left of the drawing area) and the error is
    // reported.
    void errorFromWEndsTheDrawing() {
        form->Text2->setText(QStringLiteral("1e10"));
        form->reports.clear();
        form->Check1->click();
        QCOMPARE(form->outerWidthTwips(), 8940);
        QCOMPARE(form->reports.size(), std::size_t(1));
        QCOMPARE(form->reports[0].number, 6);
        QCOMPARE(form->reports[0].description, std::string("Overflow"));
        const QImage image = form->Picture1->image();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), y == axisRow() ? kAxis : background());
        QVERIFY(form->Command1->isEnabled());
        QVERIFY(form->Command2->isEnabled());
    }
};

QTEST_MAIN(Form1DrawTest)
#include "form1_draw_test.moc"
