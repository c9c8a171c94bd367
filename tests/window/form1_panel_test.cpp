// The wave parameter panel's controls wired to its rules (whose own tests, without widgets, are
// in tests/panel): a few cases of each rule through the widgets, typing, dragging and stepping
// the bars, the redraws of the preview, failures marked beside their box, and changes made
// while a write runs.

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <memory>

#include "window/picture_box.h"
#include "window_test_support.h"

using tonemak::testing::fileListData;
using tonemak::testing::readBytes;
using tonemak::testing::sendDrop;
using tonemak::testing::tapeHeader;
using tonemak::testing::TestForm;
using tonemak::testing::writeBytes;

namespace {

constexpr QRgb kCurve = 0xFF010000;

const QString kBaudRateGuidance = QStringLiteral(
    "1200 baud for the MZ-80K, MZ-80A, MZ-700, MZ-800 and MZ-1500\n"
    "2000 baud for the MZ-80B, MZ-2000 and MZ-2500");

QByteArray gameImage(int bodyLength) {
    QByteArray image = tapeHeader(0x01, QByteArray("GAME\r           "),
                                  static_cast<std::uint16_t>(bodyLength), 0x1200, 0x1200);
    for (int i = 0; i < bodyLength; ++i) image.append(static_cast<char>((i * 37 + 11) & 0xFF));
    return image;
}

QString errorText(int number, const QString& description) {
    return QStringLiteral("Error %1: %2").arg(number).arg(description);
}

}  // namespace

class Form1PanelTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TestForm> form;

    QLineEdit* box(const QString& name) const {
        auto* found = form->findChild<QLineEdit*>(name);
        if (found == nullptr)
            qFatal("no text box named %s", qPrintable(name));
        return found;
    }

    // The scroll bar a volume or cut-level box follows, or none.
    QScrollBar* barOf(const QLineEdit* text) const {
        if (text == form->Text2)
            return form->HScroll1;
        if (text == form->Text3)
            return form->HScroll2;
        return nullptr;
    }

    // Everything the panel and the window show, to tell that a failure moved nothing.
    QStringList shown() const {
        QStringList state = {
            "HScroll1=" + QString::number(form->HScroll1->value()),
            "HScroll2=" + QString::number(form->HScroll2->value()),
            "Text2=" + form->Text2->text(),
            "Text3=" + form->Text3->text(),
            "Text4=" + form->Text4->text(),
            "Text5=" + form->Text5->text(),
            "Check3=" + QString::number(form->Check3->isChecked()),
            "Label3=" + form->Label3->text(),
        };
        for (QRadioButton* option : form->Option1)
            state << option->objectName() + "=" + QString::number(option->isChecked());
        return state;
    }

    bool marked(const QLineEdit* text) const {
        return text->palette().color(QPalette::Base) !=
               form->Frame2->palette().color(QPalette::Base);
    }

    // A box without a failure shows no mark, and its own tool tip: the baud rate's guidance, or
    // none.
    void verifyNotFailed(const QLineEdit* text) const {
        QVERIFY2(form->fieldFailure(text) == nullptr, qPrintable(text->objectName()));
        QVERIFY(!marked(text));
        QCOMPARE(text->toolTip(), text == form->Text5 ? kBaudRateGuidance : QString());
    }

    // "Name=value" sets a scroll bar's value or a text box's text; "click:Name" clicks a button.
    void apply(TestForm& target, const QString& action) {
        if (action.startsWith(QLatin1String("click:"))) {
            auto* button = target.findChild<QAbstractButton*>(action.mid(6));
            QVERIFY2(button != nullptr, qPrintable(action));
            button->click();
            return;
        }
        const qsizetype equals = action.indexOf(QLatin1Char('='));
        QVERIFY2(equals > 0, qPrintable(action));
        const QString name = action.left(equals);
        const QString value = action.mid(equals + 1);
        if (auto* bar = target.findChild<QScrollBar*>(name))
            bar->setValue(value.toInt());
        else if (auto* text = target.findChild<QLineEdit*>(name))
            text->setText(value);
        else
            QFAIL(qPrintable(action));
    }

    // Selects the whole text and types over it, one key at a time.
    static void typeOver(QLineEdit* text, const QString& keys) {
        text->selectAll();
        if (keys.isEmpty())
            QTest::keyClick(text, Qt::Key_Backspace);
        else
            QTest::keyClicks(text, keys);
    }

    // The scroll bar's thumb, where the style draws it.
    static QRect thumbOf(const QScrollBar* bar) {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.subControls = QStyle::SC_All;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                            QStyle::SC_ScrollBarSlider, bar);
    }

  private Q_SLOTS:
    void initTestCase() { tonemak::testing::pinEnvironment(); }
    void init() { form = std::make_unique<TestForm>(); }
    void cleanup() { form.reset(); }

    // A text assigned to a volume or cut-level box moves its scroll bar before the setting
    // returns. A bar that takes a new value rewrites the box with it and redraws once; a bar
    // assigned the value it has raises nothing, so the box keeps the text and the core reads it.
    void textSettlesWithItsScrollBar_data() {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("settled");
        QTest::addColumn<int>("draws");
        QTest::newRow("volume 12.6") << "Text2"
                                     << "12.6" << 13 << "13" << 1;
        QTest::newRow("volume 100.4 kept") << "Text2"
                                           << "100.4" << 100 << "100.4" << 0;
        QTest::newRow("cut 12.6") << "Text3"
                                  << "12.6" << 13 << "13" << 1;
        QTest::newRow("cut 100.4 kept") << "Text3"
                                        << "100.4" << 100 << "100.4" << 0;
    }

    void textSettlesWithItsScrollBar() {
        QFETCH(QString, boxName);
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(QString, settled);
        QFETCH(int, draws);
        QLineEdit* const edited = box(boxName);
        QScrollBar* const bar = barOf(edited);
        QScrollBar* const otherBar = bar == form->HScroll1 ? form->HScroll2 : form->HScroll1;
        QSignalSpy barChanges(bar, &QScrollBar::valueChanged);
        edited->setText(text);
        QCOMPARE(bar->value(), value);
        QCOMPARE(edited->text(), settled);
        QCOMPARE(form->drawCalls, draws);
        QCOMPARE(barChanges.count(), draws);
        QCOMPARE(otherBar->value(), 100);
        QCOMPARE(form->Text4->text(), QStringLiteral("333.3333"));
        QCOMPARE(form->Text5->text(), QStringLiteral("2000"));
        const tonemak::WaveParameters parameters = form->waveParameters();
        QCOMPARE(
            QString::fromStdString(edited == form->Text2 ? parameters.volume : parameters.cutLevel),
            settled);
        verifyNotFailed(edited);
        QVERIFY(form->reports.empty());
    }

    // Typed key by key: every change of the text runs the handler, 12.6 becomes 13 as the 6 is
    // typed, and a box cleared on the way to a new value shows its failure without a dialog.
    void typedByTheUser() {
        tonemak::Form1 plain;
        bool dialogShown = false;
        QTimer::singleShot(0, &plain, [&] {
            if (auto* dialog = QApplication::activeModalWidget()) {
                dialogShown = true;
                dialog->close();
            }
        });
        QSignalSpy barChanges(plain.HScroll1, &QScrollBar::valueChanged);
        typeOver(plain.Text2, QStringLiteral("12.6"));
        QCOMPARE(plain.Text2->text(), QStringLiteral("13"));
        QCOMPARE(plain.HScroll1->value(), 13);
        QCOMPARE(barChanges.count(), 3);  // 1, 12, 13; "12." leaves the bar at 12

        typeOver(plain.Text2, QString());
        QCOMPARE(plain.Text2->text(), QString());
        QCOMPARE(plain.HScroll1->value(), 13);
        QVERIFY(plain.fieldFailure(plain.Text2) != nullptr);
        QCOMPARE(plain.fieldFailure(plain.Text2)->number(), 13);
        QCOMPARE(plain.Text2->toolTip(), errorText(13, "Type mismatch"));
        QTest::keyClicks(plain.Text2, QStringLiteral("-"));
        QCOMPARE(plain.fieldFailure(plain.Text2)->number(), 13);
        QTest::keyClick(plain.Text2, Qt::Key_Backspace);
        QTest::keyClicks(plain.Text2, QStringLiteral("250"));
        QCOMPARE(plain.Text2->text(), QStringLiteral("250"));
        QCOMPARE(plain.HScroll1->value(), 250);
        QVERIFY(plain.fieldFailure(plain.Text2) == nullptr);
        QCOMPARE(plain.Text2->toolTip(), QString());

        typeOver(plain.Text5, QString());
        QCOMPARE(plain.fieldFailure(plain.Text5)->number(), 11);
        QCOMPARE(plain.Text4->text(), QStringLiteral("333.3333"));
        QTest::keyClicks(plain.Text5, QStringLiteral("1200"));
        QCOMPARE(plain.Text4->text(), QStringLiteral("555.5556"));
        QVERIFY(plain.fieldFailure(plain.Text5) == nullptr);

        QTest::qWait(20);  // the timer runs here, or inside a dialog had one been shown
        QVERIFY(!dialogShown);
    }

    // Stepped by its arrows, the volume bar goes one whole percent a step up to 250; each step
    // shows the value in the box and redraws once.
    void volumeBarStepped() {
        for (int step = 1; step <= 150; ++step) {
            form->HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            QCOMPARE(form->HScroll1->value(), 100 + step);
            QCOMPARE(form->Text2->text(), QString::number(100 + step));
            QCOMPARE(form->drawCalls, step);
        }
        QCOMPARE(form->Text2->text(), QStringLiteral("250"));
        QCOMPARE(form->waveParameters().volume, std::string("250"));
        // The keys go the way the bar lies: right and up raise the value.
        QTest::keyClick(form->HScroll1, Qt::Key_Right);
        QCOMPARE(form->Text2->text(), QStringLiteral("251"));
        QTest::keyClick(form->HScroll1, Qt::Key_Left);
        QTest::keyClick(form->HScroll1, Qt::Key_Left);
        QCOMPARE(form->Text2->text(), QStringLiteral("249"));
        QTest::keyClick(form->HScroll1, Qt::Key_PageUp);
        QCOMPARE(form->Text2->text(), QStringLiteral("250"));
        QCOMPARE(form->drawCalls, 154);
        QVERIFY(form->reports.empty());
    }

    // The cut-level bar in whole steps from 100 down to 0 and back; a step beyond an end
    // changes nothing and so raises nothing.
    void cutBarStepsBetweenItsEnds() {
        int draws = 0;
        for (int expected = 99; expected >= 0; --expected) {
            form->HScroll2->triggerAction(QAbstractSlider::SliderSingleStepSub);
            QCOMPARE(form->Text3->text(), QString::number(expected));
            QCOMPARE(form->drawCalls, ++draws);
        }
        form->HScroll2->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(form->HScroll2->value(), 0);
        QCOMPARE(form->drawCalls, draws);
        for (int expected = 1; expected <= 100; ++expected) {
            form->HScroll2->triggerAction(QAbstractSlider::SliderPageStepAdd);
            QCOMPARE(form->Text3->text(), QString::number(expected));
        }
        form->HScroll2->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(form->HScroll2->value(), 100);
        QCOMPARE(form->drawCalls, draws + 100);
        QCOMPARE(form->HScroll1->value(), 100);
        QCOMPARE(form->Text2->text(), QStringLiteral("100"));
    }

    // A drag of the thumb raises one change, when it is let go.
    void volumeBarDraggedTo250() {
        form->HScroll1->setSliderDown(true);
        form->HScroll1->setSliderPosition(180);
        form->HScroll1->setSliderPosition(250);
        QCOMPARE(form->Text2->text(), QStringLiteral("100"));
        QCOMPARE(form->drawCalls, 0);
        // The bar's value is still 100 while the thumb is held away: a text of that value
        // raises nothing.
        form->Text2->setText(QStringLiteral("100.4"));
        QCOMPARE(form->Text2->text(), QStringLiteral("100.4"));
        QCOMPARE(form->HScroll1->sliderPosition(), 250);
        QCOMPARE(form->drawCalls, 0);
        form->HScroll1->setSliderDown(false);
        QCOMPARE(form->HScroll1->value(), 250);
        QCOMPARE(form->Text2->text(), QStringLiteral("250"));
        QCOMPARE(form->drawCalls, 1);
    }

    void thumbDraggedWithTheMouse() {
        form->Check1->click();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->drawCalls = 0;
        QScrollBar* const bar = form->HScroll1;
        const QPoint start = thumbOf(bar).center();
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, start);
        for (int dx = 2; dx <= 10; dx += 2) {
            QTest::mouseMove(bar, start + QPoint(dx, 0));
            QCOMPARE(form->Text2->text(), QStringLiteral("100"));
        }
        QVERIFY(bar->sliderPosition() > 100);
        QCOMPARE(form->drawCalls, 0);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, start + QPoint(10, 0));
        QVERIFY(bar->value() > 100);
        QCOMPARE(form->Text2->text(), QString::number(bar->value()));
        QCOMPARE(form->drawCalls, 1);
    }

    // The preview is redrawn after every change of a scroll bar and every click of a shape
    // button, and after nothing else of the panel's.
    void redraws_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("draws");
        QTest::newRow("volume bar moved") << "HScroll1=150" << 1;
        QTest::newRow("cut bar moved") << "HScroll2=50" << 1;
        QTest::newRow("volume bar given its value") << "HScroll1=100" << 0;
        QTest::newRow("volume text moving the bar") << "Text2=12.6" << 1;
        QTest::newRow("volume text leaving the bar") << "Text2=100.4" << 0;
        QTest::newRow("cut text leaving the bar") << "Text3=100.0" << 0;
        QTest::newRow("volume text refused") << "Text2=" << 0;
        QTest::newRow("cut text refused") << "Text3=101" << 0;
        QTest::newRow("baud rate") << "Text5=1200" << 0;
        QTest::newRow("short pulse width") << "Text4=400" << 0;
        QTest::newRow("HighCompressMode") << "click:Check3" << 0;
        QTest::newRow("square option") << "click:Option1_1" << 1;
        QTest::newRow("sin option, already selected") << "click:Option1_0" << 1;
        QTest::newRow("MTI mode") << "click:Check2" << 0;
        QTest::newRow("header field") << "Text1_0=05" << 0;
        QTest::newRow("Expert mode") << "click:Check1" << 1;
    }

    void redraws() {
        QFETCH(QString, action);
        QFETCH(int, draws);
        apply(*form, action);
        QCOMPARE(form->drawCalls, draws);
        QVERIFY(form->reports.empty());
    }

    // The redraw after a change reads the new value: at volume 0 the curve lies on the axis.
    void redrawShowsTheNewValue() {
        form->HScroll1->setValue(0);
        const QImage image = form->Picture1->image();
        const int axis = static_cast<int>(127.0 * image.height() / 257.0);
        for (int x = 0; x < image.width(); ++x) QCOMPARE(image.pixel(x, axis), kCurve);
    }

    // A text that a box's handler cannot take marks the box, with the number and description in
    // its tool tip, and changes nothing else: no scroll bar, no other text, no redraw, no
    // message. The next change that is taken clears the mark, and the pair follows again.
    void failuresShownBesideTheBox_data() {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("validText");
        QTest::addColumn<QString>("partnerAfter");  // the bar's value or the other box's text
        QTest::newRow("volume 301") << "Text2"
                                    << "301" << 380 << "Invalid property value"
                                    << "50"
                                    << "50";
        QTest::newRow("volume cleared") << "Text2"
                                        << "" << 13 << "Type mismatch"
                                        << "50"
                                        << "50";
        QTest::newRow("volume 40000") << "Text2"
                                      << "40000" << 6 << "Overflow"
                                      << "50"
                                      << "50";
        QTest::newRow("cut 101") << "Text3"
                                 << "101" << 380 << "Invalid property value"
                                 << "50"
                                 << "50";
        QTest::newRow("baud cleared") << "Text5"
                                      << "" << 11 << "Division by zero"
                                      << "1200"
                                      << "555.5556";
        QTest::newRow("width 0") << "Text4"
                                 << "0.0" << 11 << "Division by zero"
                                 << "500"
                                 << "1333.333";
    }

    void failuresShownBesideTheBox() {
        QFETCH(QString, boxName);
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(QString, description);
        QFETCH(QString, validText);
        QFETCH(QString, partnerAfter);
        QLineEdit* const edited = box(boxName);
        const QRect geometry = edited->geometry();
        QStringList expected = shown();
        expected.replaceInStrings(QRegularExpression("^" + boxName + "=.*$"), boxName + "=" + text);

        edited->setText(text);
        QCOMPARE(shown(), expected);
        const tonemak::Error* failure = form->fieldFailure(edited);
        QVERIFY(failure != nullptr);
        QCOMPARE(failure->number(), number);
        QCOMPARE(QString::fromStdString(failure->description()), description);
        QCOMPARE(edited->toolTip(), errorText(number, description));
        QVERIFY(marked(edited));
        QCOMPARE(edited->geometry(), geometry);
        QCOMPARE(form->drawCalls, 0);
        QVERIFY(form->reports.empty());
        for (QLineEdit* other : {form->Text2, form->Text3, form->Text4, form->Text5})
            if (other != edited)
                verifyNotFailed(other);

        edited->setText(validText);
        verifyNotFailed(edited);
        if (QScrollBar* bar = barOf(edited))
            QCOMPARE(QString::number(bar->value()), partnerAfter);
        else
            QCOMPARE(box(edited == form->Text4 ? "Text5" : "Text4")->text(), partnerAfter);
        QVERIFY(form->reports.empty());
    }

    // A failed box stays marked through further failures, each showing its own number, and is
    // cleared also when the other side of the pair rewrites it.
    void markFollowsTheLatestChange() {
        form->Text2->setText(QStringLiteral("abc"));
        form->Text2->setText(QStringLiteral("400"));
        QCOMPARE(form->fieldFailure(form->Text2)->number(), 380);
        QCOMPARE(form->Text2->toolTip(), errorText(380, "Invalid property value"));
        form->HScroll1->setValue(60);
        QCOMPARE(form->Text2->text(), QStringLiteral("60"));
        verifyNotFailed(form->Text2);

        form->Text5->setText(QString());
        QVERIFY(marked(form->Text5));
        form->Text4->setText(QStringLiteral("500"));
        QCOMPARE(form->Text5->text(), QStringLiteral("1333.333"));
        verifyNotFailed(form->Text5);
        form->Text4->setText(QStringLiteral("0"));
        QVERIFY(marked(form->Text4));
        form->Text5->setText(QStringLiteral("2000"));
        QCOMPARE(form->Text4->text(), QStringLiteral("333.3333"));
        verifyNotFailed(form->Text4);
    }

    // While the user types in the box, the failure shows at once beside it.
    void failureShownAtOnceWhileTyping() {
        form->Check1->click();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Text3->setFocus();
        typeOver(form->Text3, QString());
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), errorText(13, "Type mismatch"));
        QTest::keyClicks(form->Text3, QStringLiteral("8"));
        QTRY_VERIFY(!QToolTip::isVisible());
        QCOMPARE(form->HScroll2->value(), 8);
    }

    // The short pulse width follows the baud rate by "0.0000"; the baud rate keeps its text as
    // typed, and nothing is redrawn.
    void pulseWidthFollowsBaudRate_data() {
        QTest::addColumn<QString>("baudRate");
        QTest::addColumn<QString>("width");
        QTest::newRow("2100") << "2100"
                              << "317.4603";
        QTest::newRow("unit after") << "2000bps"
                                    << "333.3333";
    }

    void pulseWidthFollowsBaudRate() {
        QFETCH(QString, baudRate);
        QFETCH(QString, width);
        form->Text5->setText(QStringLiteral("1000"));
        QCOMPARE(form->Text4->text(), QStringLiteral("666.6667"));
        QSignalSpy widthChanges(form->Text4, &QLineEdit::textChanged);
        QSignalSpy baudChanges(form->Text5, &QLineEdit::textChanged);
        form->Text5->setText(baudRate);
        QCOMPARE(form->Text4->text(), width);
        QCOMPARE(form->Text5->text(), baudRate);
        QCOMPARE(widthChanges.count(), 1);
        QCOMPARE(baudChanges.count(), 1);
        QCOMPARE(form->drawCalls, 0);
        verifyNotFailed(form->Text5);
        QVERIFY(form->reports.empty());
    }

    // An edit of the short pulse width sets the baud rate by "0.000" from the width as typed;
    // the width is not written back.
    void baudRateFollowsPulseWidth_data() {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("baudRate");
        QTest::newRow("317.4603") << "317.4603"
                                  << "2100.000";
        QTest::newRow("500") << "500"
                             << "1333.333";
    }

    void baudRateFollowsPulseWidth() {
        QFETCH(QString, width);
        QFETCH(QString, baudRate);
        QSignalSpy widthChanges(form->Text4, &QLineEdit::textChanged);
        QSignalSpy baudChanges(form->Text5, &QLineEdit::textChanged);
        form->Text4->setText(width);
        QCOMPARE(form->Text5->text(), baudRate);
        QCOMPARE(form->Text4->text(), width);
        QCOMPARE(widthChanges.count(), 1);
        QCOMPARE(baudChanges.count(), 1);
        QCOMPARE(form->drawCalls, 0);
        verifyNotFailed(form->Text4);
        QVERIFY(form->reports.empty());
    }

    // HighCompressMode on snaps the baud rate to one whose short pulse is a whole number of
    // samples, and off restores the text it had.
    void highCompressModeOnAndOff_data() {
        QTest::addColumn<QString>("baudRate");
        QTest::addColumn<QString>("snapped");
        QTest::addColumn<QString>("width");
        QTest::newRow("2000, n 7") << "2000"
                                   << "2100"
                                   << "317.4603";
        QTest::newRow("1600, n 9") << "1600"
                                   << "1633.33333333333"
                                   << "408.1633";
        QTest::newRow("text kept as typed") << " 2000 bps"
                                            << "2100"
                                            << "317.4603";
    }

    void highCompressModeOnAndOff() {
        QFETCH(QString, baudRate);
        QFETCH(QString, snapped);
        QFETCH(QString, width);
        form->Text5->setText(baudRate);
        const QString widthBefore = form->Text4->text();
        form->Check3->click();
        QVERIFY(form->Check3->isChecked());
        QCOMPARE(form->Text5->text(), snapped);
        QCOMPARE(form->Text4->text(), width);
        QCOMPARE(QString::fromStdString(form->savedBaudRate()), baudRate);
        form->Check3->click();
        QVERIFY(!form->Check3->isChecked());
        QCOMPARE(form->Text5->text(), baudRate);
        QCOMPARE(form->Text4->text(), widthBefore);
        QCOMPARE(form->drawCalls, 0);
        QVERIFY(form->reports.empty());
        verifyNotFailed(form->Text5);
    }

    // A failure of the switch is reported as the window reports failures. The baud text is
    // saved before it fails, Text5 and Text4 stay as they were, and the box stays checked.
    void highCompressModeFailures_data() {
        QTest::addColumn<QString>("baudRate");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::newRow("30000, n rounds to 0") << "30000" << 11 << "Division by zero";
        QTest::newRow("0.4, n beyond 16 bits") << "0.4" << 6 << "Overflow";
    }

    void highCompressModeFailures() {
        QFETCH(QString, baudRate);
        QFETCH(int, number);
        QFETCH(QString, description);
        form->Text5->setText(baudRate);
        const QStringList before = shown();
        form->Check3->click();
        QCOMPARE(form->reports.size(), std::size_t(1));
        QCOMPARE(form->reports[0].number, number);
        QCOMPARE(QString::fromStdString(form->reports[0].description), description);
        QVERIFY(form->reports[0].command1Enabled);
        QCOMPARE(QString::fromStdString(form->savedBaudRate()), baudRate);
        QStringList expected = before;
        expected.replaceInStrings(QStringLiteral("Check3=0"), QStringLiteral("Check3=1"));
        QCOMPARE(shown(), expected);
        QCOMPARE(form->drawCalls, 0);
        // Off again: the saved text, which is the one shown.
        form->Check3->click();
        QCOMPARE(form->Text5->text(), baudRate);
        QCOMPARE(form->reports.size(), std::size_t(1));
    }

    void highCompressFailureInAMessageBox() {
        tonemak::Form1 plain;
        plain.Text5->setText(QStringLiteral("30000"));
        QString shownText;
        QTimer::singleShot(0, &plain, [&] {
            auto* dialog = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            shownText = dialog->text();
            dialog->accept();
        });
        plain.Check3->click();
        QCOMPARE(shownText, errorText(11, "Division by zero"));
        QCOMPARE(plain.Text5->text(), QStringLiteral("30000"));
        QCOMPARE(plain.savedBaudRate(), std::string("30000"));
    }

    // A change of shape, volume or cut level made while a write runs applies to the samples
    // written after it: the file is the unchanged write up to some sample in the body and the
    // write made wholly with the new setting from there on.
    void changeDuringWriteAppliesToLaterSamples_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("volume typed") << "Text2=0";
        QTest::newRow("volume bar") << "HScroll1=40";
        QTest::newRow("cut level bar") << "HScroll2=30";
        QTest::newRow("cut level typed") << "Text3=50";
        QTest::newRow("shape") << "click:Option1_1";
    }

    void changeDuringWriteAppliesToLaterSamples() {
        QFETCH(QString, action);
        QTemporaryDir folder;
        const QString image = folder.filePath("GAME.mzt");
        const QString output = folder.filePath("GAME.wav");
        constexpr int bodyLength = 60;
        writeBytes(image, gameImage(bodyLength));

        const auto write = [&](const QString& before, int changeAtBodyByte) {
            auto writer = std::make_unique<TestForm>();
            if (!sendDrop(*writer, *fileListData({image})))
                return QByteArray();
            if (!before.isEmpty())
                apply(*writer, before);
            int bodyCalls = 0;
            writer->onProcess = [&](TestForm& self) {
                if (self.statuses.back().rfind("Data body preparation = ", 0) == 0 &&
                    ++bodyCalls == changeAtBodyByte)
                    apply(self, action);
            };
            writer->Command1->click();
            if (!writer->reports.empty())
                return QByteArray();
            return readBytes(output);
        };
        const QByteArray unchanged = write(QString(), 0);
        const QByteArray changedThroughout = write(action, 0);
        const QByteArray changedMidway = write(QString(), 10);
        QVERIFY(!unchanged.isEmpty());
        QCOMPARE(changedThroughout.size(), unchanged.size());
        QCOMPARE(changedMidway.size(), unchanged.size());
        qsizetype first = 0;
        while (first < unchanged.size() && changedMidway[first] == unchanged[first]) ++first;
        const qsizetype silenceStart = unchanged.size() - 44100;
        // The body of 60 bytes and its checksum span fewer than 9,000 samples before the final
        // silence; the change came before its tenth byte.
        QVERIFY2(first > silenceStart - 9000 && first < silenceStart,
                 qPrintable(QString::number(first)));
        QCOMPARE(changedMidway.mid(first), changedThroughout.mid(first));
        QVERIFY(unchanged.left(silenceStart) != changedThroughout.left(silenceStart));
    }

    // Such a change takes effect from the very byte before which it was made: the file is the one
    // the core writes for a host whose settings change at that same processing of events.
    void changeDuringWriteTakesEffectAtItsByte_data() {
        changeDuringWriteAppliesToLaterSamples_data();
    }

    void changeDuringWriteTakesEffectAtItsByte() {
        QFETCH(QString, action);
        QTemporaryDir folder;
        const QString image = folder.filePath("GAME.mzt");
        writeBytes(image, gameImage(60));
        TestForm writer;
        QVERIFY(sendDrop(writer, *fileListData({image})));
        const tonemak::WaveParameters before = writer.waveParameters();
        int bodyCalls = 0;
        int changedAtCall = 0;
        writer.onProcess = [&](TestForm& self) {
            if (self.statuses.back().rfind("Data body preparation = ", 0) == 0 &&
                ++bodyCalls == 25) {
                apply(self, action);
                changedAtCall = self.processEventsCalls;
            }
        };
        writer.Command1->click();
        QVERIFY(writer.reports.empty());
        QVERIFY(changedAtCall > 0);
        const tonemak::WaveParameters after = writer.waveParameters();
        QVERIFY(after.shape != before.shape || after.volume != before.volume ||
                after.cutLevel != before.cutLevel);

        // The settings change after the host's processing of events numbered changedAtCall.
        class SwitchingHost : public tonemak::SignalHost {
          public:
            SwitchingHost(tonemak::WaveParameters first, tonemak::WaveParameters then, int at)
                : current_(std::move(first)), then_(std::move(then)), at_(at) {}
            void showStatus(const std::string&) override {}
            void processEvents() override {
                if (++calls_ == at_)
                    current_ = then_;
            }
            const tonemak::WaveParameters& waveParameters() override { return current_; }

          private:
            tonemak::WaveParameters current_;
            tonemak::WaveParameters then_;
            int at_;
            int calls_ = 0;
        } host(before, after, changedAtCall);
        tonemak::TapeState state = writer.tapeState();
        tonemak::WavHeaderTemplate headerTemplate;
        const QString expected = folder.filePath("expected.wav");
        tonemak::writeWavFile(state, writer.headerFields(), writer.Text5->text().toStdString(),
                              expected.toStdString(), headerTemplate, host);
        QCOMPARE(readBytes(folder.filePath("GAME.wav")), readBytes(expected));
    }

    // The baud rate was read when the write started: a change of it meanwhile leaves the
    // running write as it was, and the panel follows it as usual.
    void baudRateChangeDuringWriteIgnored() {
        QTemporaryDir folder;
        writeBytes(folder.filePath("GAME.mzt"), gameImage(20));
        QVERIFY(sendDrop(*form, *fileListData({folder.filePath("GAME.mzt")})));
        form->Command1->click();
        const QByteArray unchanged = readBytes(folder.filePath("GAME.wav"));
        bool changed = false;
        form->onProcess = [&](TestForm& self) {
            if (!changed && self.statuses.back() == "Header preparation") {
                self.Text5->setText(QStringLiteral("1200"));
                self.Check3->click();
                changed = true;
            }
        };
        form->Command1->click();
        form->onProcess = nullptr;
        QVERIFY(changed);
        QCOMPARE(readBytes(folder.filePath("GAME.wav")), unchanged);
        QCOMPARE(form->Text5->text(), QStringLiteral("1225"));
        QCOMPARE(form->Text4->text(), QStringLiteral("544.2177"));
        QVERIFY(form->reports.empty());
        // The next write takes the new rate.
        form->Command1->click();
        QVERIFY(readBytes(folder.filePath("GAME.wav")).size() > unchanged.size());
    }
};

QTEST_MAIN(Form1PanelTest)
#include "form1_panel_test.moc"
