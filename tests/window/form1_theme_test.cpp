// The window in light and dark themes and at high resolution: the preview's and the failure
// mark's colours from the palette, readable in each; the preview drawn at the screen's pixel
// ratio. Run once as it is and once each with QT_SCALE_FACTOR 1.5 and 2 (see CMakeLists.txt).

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <memory>
#include <set>

#include "window/picture_box.h"
#include "window/theme.h"
#include "window_test_support.h"

using tonemak::contrastRatio;
using tonemak::failureMarkColour;
using tonemak::previewColours;
using tonemak::testing::TestForm;

namespace {

QPalette themed(QColor window, QColor windowText, QColor base, QColor text) {
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, windowText);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Text, text);
    }
    return palette;
}

QPalette darkPalette() {
    return themed(QColor(0x35, 0x35, 0x35), Qt::white, QColor(0x23, 0x23, 0x23), Qt::white);
}

std::set<QRgb> coloursOf(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    return colours;
}

}  // namespace

class Form1ThemeTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TestForm> form;

  private Q_SLOTS:
    void initTestCase() { tonemak::testing::pinEnvironment(); }
    void init() { form = std::make_unique<TestForm>(); }
    void cleanup() { form.reset(); }

    // Known figures of the contrast ratio.
    void contrast() {
        QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(contrastRatio(Qt::white, Qt::white), 1.0);
        QVERIFY(qAbs(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white) - 4.48) < 0.01);
    }

    // Where the window is light, the preview keeps its blue axis and near-black curve, and the
    // failure mark on a white box is 255, 200, 200.
    void lightThemeKeepsTheColours() {
        const QPalette light = themed(QColor(0xEF, 0xEF, 0xEF), Qt::black, Qt::white, Qt::black);
        const tonemak::PreviewColours colours = previewColours(light);
        QCOMPARE(colours.axis, QRgb(0xFF0000FF));
        QCOMPARE(colours.curve, QRgb(0xFF010000));
        QCOMPARE(failureMarkColour(light), QColor(255, 200, 200));
    }

    // In every theme the axis and the curve stand out from the background and the failure mark
    // keeps the box's text readable, at a contrast ratio of at least 4.5; the mark is a red tint
    // that differs from the box's own background.
    void readableInEveryTheme_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << themed(QColor(0xEF, 0xEF, 0xEF), Qt::black, Qt::white, Qt::black);
        QTest::newRow("dark") << darkPalette();
        QTest::newRow("black, high contrast") << themed(Qt::black, Qt::white, Qt::black, Qt::white);
        QTest::newRow("white, high contrast") << themed(Qt::white, Qt::black, Qt::white, Qt::black);
        QTest::newRow("mid grey") << themed(QColor(0x80, 0x80, 0x80), Qt::black,
                                            QColor(0xA0, 0xA0, 0xA0), Qt::black);
        QTest::newRow("dark blue") << themed(QColor(0x10, 0x18, 0x40), QColor(0xE0, 0xE0, 0xE0),
                                             QColor(0x08, 0x0C, 0x20), QColor(0xE0, 0xE0, 0xE0));
        QTest::newRow("pale text on pale base")
            << themed(QColor(0xF0, 0xF0, 0xF0), Qt::black, Qt::white, QColor(0x50, 0x50, 0x50));
    }
    void readableInEveryTheme() {
        QFETCH(QPalette, palette);
        const QColor background = palette.color(QPalette::Window);
        const tonemak::PreviewColours colours = previewColours(palette);
        QVERIFY2(contrastRatio(QColor(colours.axis), background) >= 4.5,
                 qPrintable(QColor(colours.axis).name()));
        QVERIFY2(contrastRatio(QColor(colours.curve), background) >= 4.5,
                 qPrintable(QColor(colours.curve).name()));
        const QColor mark = failureMarkColour(palette);
        QVERIFY2(contrastRatio(mark, palette.color(QPalette::Text)) >= 4.5,
                 qPrintable(mark.name()));
        QVERIFY(mark != palette.color(QPalette::Base));
        QVERIFY(mark.red() > mark.green() && mark.red() > mark.blue());
    }

    // Switched to a dark theme, the window draws the preview afresh in the theme's colours and
    // marks a failed box in them; back in the light theme the mark follows.
    void windowFollowsTheTheme() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const int drawsBefore = form->drawCalls;
        form->setPalette(darkPalette());
        QTRY_VERIFY(form->drawCalls > drawsBefore);
        const QPalette dark = form->Picture1->palette();
        const tonemak::PreviewColours colours = previewColours(dark);
        QCOMPARE(coloursOf(form->Picture1->image()),
                 (std::set<QRgb>{dark.color(QPalette::Window).rgb(), colours.axis, colours.curve}));

        form->Text2->setText(QString());  // a cleared volume box: a failure while typing
        QVERIFY(form->fieldFailure(form->Text2) != nullptr);
        const QColor mark = form->Text2->palette().color(QPalette::Base);
        QCOMPARE(mark, failureMarkColour(dark));
        QVERIFY(contrastRatio(mark, form->Text2->palette().color(QPalette::Text)) >= 4.5);

        const QPalette light = themed(QColor(0xEF, 0xEF, 0xEF), Qt::black, Qt::white, Qt::black);
        form->setPalette(light);
        QCOMPARE(form->Text2->palette().color(QPalette::Base), QColor(255, 200, 200));
        form->Text2->setText(QStringLiteral("100"));
        QCOMPARE(form->Text2->palette().color(QPalette::Base), QColor(Qt::white));
    }

    // The preview is drawn at the screen's pixel ratio and shown pixel for pixel: the image has
    // as many pixels as the box has device pixels, and the box on the screen shows exactly the
    // image's pixels, no blend of them.
    void previewAtThePixelRatio() {
        const double expected = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                    ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                    : 1.0;
        form->Check1->setChecked(true);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->Picture1->devicePixelRatioF(), expected);
        const QImage& image = form->Picture1->image();
        QCOMPARE(image.devicePixelRatio(), expected);
        const QSize logical = form->Picture1->contentsRect().size();
        QCOMPARE(image.size(), (QSizeF(logical) * expected).toSize());

        const QImage shown = form->Picture1->grab().toImage();
        QCOMPARE(shown.devicePixelRatio(), expected);
        const QPoint origin =
            (QPointF(form->Picture1->contentsRect().topLeft()) * expected).toPoint();
        const int width = std::min(image.width(), shown.width() - origin.x());
        const int height = std::min(image.height(), shown.height() - origin.y());
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                differing += shown.pixel(origin.x() + x, origin.y() + y) != image.pixel(x, y);
        QCOMPARE(differing, 0);
        const tonemak::PreviewColours colours = previewColours(form->Picture1->palette());
        QCOMPARE(coloursOf(image),
                 (std::set<QRgb>{form->Picture1->palette().color(QPalette::Window).rgb(),
                                 colours.axis, colours.curve}));
    }
};

QTEST_MAIN(Form1ThemeTest)
#include "form1_theme_test.moc"
