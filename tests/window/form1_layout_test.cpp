// The window as it is created: controls, captions, geometry, focus order, the two mode switches
// and the Name field's control characters.

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <memory>

#include "window/caption_font.h"
#include "window/name_field.h"
#include "window/picture_box.h"
#include "window_test_support.h"

using tonemak::Form1;
using tonemak::testing::TestForm;

namespace {

// Where each control lies, in pixels at 96 dots per inch (15 twips a pixel), in its container:
// figures of the design worked out by hand, not read from the window's table.
struct Placed {
    const char* name;
    const char* container;  // empty for the window
    QRect pixels;
};

const Placed kPlaced[] = {
    {"Label2", "", {8, 8, 293, 13}},
    {"Frame1", "", {4, 24, 301, 65}},
    {"Label1_0", "Frame1", {4, 16, 33, 17}},
    {"Label1_1", "Frame1", {44, 16, 89, 17}},
    {"Label1_2", "Frame1", {148, 16, 49, 17}},
    {"Label1_3", "Frame1", {196, 16, 49, 17}},
    {"Label1_4", "Frame1", {244, 16, 49, 17}},
    {"Text1_0", "Frame1", {4, 36, 29, 18}},
    {"Text1_1", "Frame1", {36, 36, 113, 18}},
    {"Text1_2", "Frame1", {152, 36, 45, 18}},
    {"Text1_3", "Frame1", {200, 36, 45, 18}},
    {"Text1_4", "Frame1", {248, 36, 45, 18}},
    {"Command3", "", {48, 96, 81, 21}},
    {"Command2", "", {136, 96, 81, 21}},
    {"Command1", "", {224, 96, 81, 21}},
    {"Label7", "", {4, 122, 43, 21}},
    {"Combo1", "", {48, 122, 81, 21}},
    {"Check1", "", {136, 124, 85, 17}},
    {"Check2", "", {224, 124, 77, 17}},
    {"Label3", "", {4, 148, 301, 21}},
    {"Frame2", "", {312, 4, 273, 165}},
    {"Option1_0", "Frame2", {12, 16, 117, 17}},
    {"Option1_1", "Frame2", {12, 32, 117, 17}},
    {"Option1_2", "Frame2", {12, 48, 117, 17}},
    {"Label4_1", "Frame2", {148, 12, 57, 13}},
    {"Text3", "Frame2", {148, 24, 41, 18}},
    {"HScroll2", "Frame2", {192, 24, 69, 17}},
    {"Label4_0", "Frame2", {148, 44, 57, 17}},
    {"Text2", "Frame2", {148, 56, 41, 18}},
    {"HScroll1", "Frame2", {192, 56, 69, 17}},
    {"Label4_2", "Frame2", {148, 76, 109, 17}},
    {"Text4", "Frame2", {148, 88, 73, 18}},
    {"Label5", "Frame2", {224, 92, 33, 13}},
    {"Picture1", "Frame2", {8, 88, 133, 69}},
    {"Label4_3", "Frame2", {148, 108, 109, 17}},
    {"Text5", "Frame2", {148, 120, 73, 18}},
    {"Label6", "Frame2", {224, 124, 33, 13}},
    {"Check3", "Frame2", {148, 140, 121, 17}},
};

}  // namespace

class Form1LayoutTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TestForm> form;

    QWidget* control(const QString& name) const {
        return tonemak::testing::namedControl(*form, name);
    }

  private Q_SLOTS:
    void initTestCase() { tonemak::testing::pinEnvironment(); }
    void init() { form = std::make_unique<TestForm>(); }
    void cleanup() { form.reset(); }

    void startUpState() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const tonemak::TwipsScale& scale = form->twipsScale();
        QCOMPARE(form->frameGeometry().width(), scale.x(4725));
        QCOMPARE(form->height(), scale.y(2595));
        QCOMPARE(form->outerWidthTwips(), 4725);
        // The wave parameter frame lies beyond the narrow window's right edge, and is hidden.
        QVERIFY(form->Frame2->x() >= form->width() - 3);
        QVERIFY(!form->Frame2->isVisible());
        QVERIFY(form->Label3->geometry().right() < form->width());
        for (QLineEdit* field : form->Text1) QCOMPARE(field->text(), QString());
        QCOMPARE(form->Label2->text(), QString());
        QCOMPARE(form->Label3->text(), QString());
        QVERIFY(form->Command1->isEnabled());
        QVERIFY(form->Command2->isEnabled());
        QCOMPARE(form->focusWidget(), form->Command1);
        QVERIFY(form->reports.empty());
        QVERIFY(!form->isBusy());
        QVERIFY(!form->hasEnded());
        const tonemak::TapeState& state = form->tapeState();
        QCOMPARE(state.ImageLength, 0);
        QCOMPARE(state.BasePath, std::string());
        QVERIFY(std::all_of(state.image.bytes().begin(), state.image.bytes().end(),
                            [](std::uint8_t byte) { return byte == 0; }));
    }

    void focusAfterActivation() {
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), form->Command1);
    }

    void windowFrame() {
        QCOMPARE(form->windowTitle(), QStringLiteral("Tonemak Ver 0.03"));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags.testFlag(Qt::Window));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(form->acceptDrops());
        // Every drop reaches the window's own handler, wherever the pointer is.
        for (QWidget* child : form->findChildren<QWidget*>()) QVERIFY(!child->acceptDrops());
    }

    void geometry_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QRect>("pixels");
        for (const Placed& row : kPlaced)
            QTest::newRow(row.name) << QString::fromLatin1(row.name)
                                    << QString::fromLatin1(row.container) << row.pixels;
    }

    void geometry() {
        QFETCH(QString, name);
        QFETCH(QString, container);
        QFETCH(QRect, pixels);
        QWidget* widget = control(name);
        QWidget* expectedParent = container.isEmpty() ? form.get() : control(container);
        QCOMPARE(widget->parentWidget(), expectedParent);
        QCOMPARE(form->twipsScale().twipsPerPixelX(), 15.0);
        QCOMPARE(form->twipsScale().twipsPerPixelY(), 15.0);
        QCOMPARE(widget->geometry(), pixels);
    }

    // Every named control of the window has its row above: none lies where the test does not
    // know.
    void everyControlPlaced() {
        QSet<QString> known;
        for (const Placed& row : kPlaced) known.insert(QString::fromLatin1(row.name));
        for (const QWidget* child : form->findChildren<QWidget*>()) {
            const QString name = child->objectName();
            if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
                QVERIFY2(known.contains(name), qPrintable(name));
        }
        for (const QString& name : known)
            QVERIFY2(form->findChild<QWidget*>(name), qPrintable(name));
    }

    void pixelsAt96Dpi() {
        // 15 twips a pixel: the preview's drawing area inside its two-pixel border is 129 x 65.
        const tonemak::TwipsScale scale(96.0, 96.0);
        QCOMPARE(scale.rect(120, 1320, 1995, 1035), QRect(8, 88, 133, 69));
        QCOMPARE(scale.x(4725), 315);
        QCOMPARE(scale.x(8940), 596);
        QCOMPARE(scale.y(2595), 173);
        // 12 twips a pixel at 120 dots per inch: each edge rounded on its own.
        const tonemak::TwipsScale larger(120.0, 120.0);
        QCOMPARE(larger.rect(120, 1320, 1995, 1035), QRect(10, 110, 166, 86));
        QCOMPARE(larger.x(4725), 394);
        if (form->twipsScale().twipsPerPixelX() == 15.0 &&
            form->twipsScale().twipsPerPixelY() == 15.0)
            QCOMPARE(form->Picture1->image().size(), QSize(129, 65));
    }

    void captions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        const auto row = [](const char* name, const QString& caption) {
            QTest::newRow(name) << QString::fromLatin1(name) << caption;
        };
        row("Label2", QString());
        row("Frame1", QStringLiteral("Header"));
        row("Label1_0", QStringLiteral("Type"));
        row("Label1_1", QStringLiteral("Name"));
        row("Label1_2", QStringLiteral("Size"));
        row("Label1_3", QStringLiteral("LoadAdr"));
        row("Label1_4", QStringLiteral("ExecAdr"));
        row("Text1_0", QString());
        row("Text1_1", QString());
        row("Text1_2", QString());
        row("Text1_3", QString());
        row("Text1_4", QString());
        row("Command2", QStringLiteral("MZT Out"));
        row("Command1", QStringLiteral("Wav Out"));
        row("Label7", QStringLiteral("Machine"));
        row("Check1", QStringLiteral("Expert mode"));
        row("Check2", QStringLiteral("MTI mode"));
        row("Label3", QString());
        row("Frame2", QStringLiteral("Wave parameter "));
        row("Option1_0", QStringLiteral("Sin wave"));
        row("Option1_1", QStringLiteral("Square wave "));
        row("Option1_2", QStringLiteral("Rectangle wave"));
        row("Label4_1", QStringLiteral("Cut level "));
        row("Text3", QStringLiteral("100"));
        row("Label4_0", QStringLiteral("Volume "));
        row("Text2", QStringLiteral("100"));
        row("Label4_2", QStringLiteral("Short pulse width "));
        row("Text4", QStringLiteral("333.3333"));
        row("Label5", QString::fromUtf16(u"\u03BCS"));
        row("Label4_3", QStringLiteral("Baud rate "));
        row("Text5", QStringLiteral("2000"));
        row("Label6", QStringLiteral("bps"));
        row("Check3", QStringLiteral("HighCompressMode"));
    }

    void captions() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QWidget* widget = control(name);
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), caption);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), caption);
        else if (auto* frame = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(frame->title(), caption);
        else if (auto* field = qobject_cast<QLineEdit*>(widget))
            QCOMPARE(field->text(), caption);
        else
            QFAIL("control without a caption");
    }

    void initialValues() {
        QCOMPARE(form->Label5->text().size(), 2);
        QCOMPARE(form->Label5->text().at(0).unicode(), char16_t(0x03BC));
        QVERIFY(form->Option1[0]->isChecked());
        QVERIFY(!form->Option1[1]->isChecked());
        QVERIFY(!form->Option1[2]->isChecked());
        QVERIFY(form->Option1[0]->isEnabled());
        QVERIFY(form->Option1[1]->isEnabled());
        QVERIFY(!form->Option1[2]->isEnabled());
        QVERIFY(!form->Check1->isChecked());
        QVERIFY(!form->Check2->isChecked());
        QVERIFY(!form->Check3->isChecked());
        QCOMPARE(form->HScroll1->minimum(), 0);
        QCOMPARE(form->HScroll1->maximum(), 300);
        QCOMPARE(form->HScroll1->value(), 100);
        QCOMPARE(form->HScroll2->minimum(), 0);
        QCOMPARE(form->HScroll2->maximum(), 100);
        QCOMPARE(form->HScroll2->value(), 100);
        for (QScrollBar* bar : {form->HScroll1, form->HScroll2}) {
            QCOMPARE(bar->orientation(), Qt::Horizontal);
            QCOMPARE(bar->singleStep(), 1);
            QCOMPARE(bar->pageStep(), 1);
        }
        for (QLineEdit* box : {form->Text2, form->Text3, form->Text4, form->Text5})
            QVERIFY(box->alignment().testFlag(Qt::AlignRight));
        for (QLabel* label : form->Label1) QVERIFY(label->alignment().testFlag(Qt::AlignHCenter));
        QVERIFY(form->Label3->alignment().testFlag(Qt::AlignHCenter));
        QCOMPARE(form->Label3->frameShadow(), QFrame::Sunken);
        QCOMPARE(form->Picture1->frameShadow(), QFrame::Sunken);
        QCOMPARE(form->Picture1->frameWidth(), 2);
        const tonemak::WaveParameters parameters = form->waveParameters();
        QCOMPARE(parameters.shape, tonemak::WaveShape::Sin);
        QCOMPARE(parameters.volume, std::string("100"));
        QCOMPARE(parameters.cutLevel, std::string("100"));
        QVERIFY(qobject_cast<tonemak::NameField*>(form->Text1[1]) != nullptr);
    }

    // The baud rate box and its caption tell which rate the machines read, in two lines; no
    // other control has a tool tip at start-up.
    void baudRateGuidance() {
        const QString guidance = QStringLiteral(
            "1200 baud for the MZ-80K, MZ-80A, MZ-700, MZ-800 and MZ-1500\n"
            "2000 baud for the MZ-80B, MZ-2000 and MZ-2500");
        QCOMPARE(form->Text5->toolTip(), guidance);
        QCOMPARE(form->Label4[3]->toolTip(), guidance);
        for (const QWidget* child : form->findChildren<QWidget*>())
            if (child != form->Text5 && child != form->Label4[3])
                QVERIFY2(child->toolTip().isEmpty(), qPrintable(child->objectName()));
        QCOMPARE(form->Text5->text(), QStringLiteral("2000"));
    }

    // The focus order follows the layout: the header fields left to right, the buttons, the
    // machine choice and the check boxes, then the panel from top to bottom (its option buttons,
    // then its boxes and bars). The start-up focus stays on "Wav Out" (startUpState).
    void focusOrder() {
        const QStringList expected = {"Text1_0",  "Text1_1",   "Text1_2",   "Text1_3", "Text1_4",
                                      "Command3", "Command2",  "Command1",  "Combo1",  "Check1",
                                      "Check2",   "Option1_0", "Option1_1", "Text3",   "HScroll2",
                                      "Text2",    "HScroll1",  "Text4",     "Text5",   "Check3"};
        QStringList chain;
        QWidget* widget = form->Text1[0];
        do {
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled())
                chain.append(widget->objectName());
            widget = widget->nextInFocusChain();
        } while (widget != form->Text1[0] && chain.size() <= expected.size());
        QCOMPARE(chain, expected);
        QCOMPARE(form->Picture1->focusPolicy(), Qt::NoFocus);
    }

    // Every caption fits its control at the chosen font: nothing is clipped at the sizes of the
    // layout, also where the machine lacks the faces asked for and the fallback is wider.
    void captionsFit_data() {
        QTest::addColumn<QStringList>("families");
        QTest::newRow("faces asked for") << tonemak::captionFamilies();
        QTest::newRow("a face no machine has") << QStringList{"Tonemak No Such Face"};
        QTest::newRow("a wide face") << QStringList{"DejaVu Sans"};
        QTest::newRow("a serif face") << QStringList{"DejaVu Serif"};
    }

    void captionsFit() {
        QFETCH(QStringList, families);
        form = std::make_unique<TestForm>(families);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        for (QLabel* label : form->findChildren<QLabel*>()) {
            const QFontMetrics metrics(label->font());
            const QRect room = label->contentsRect();
            const QString caption = label == form->Label3 || label == form->Label2
                                        ? QStringLiteral(" MZ Tape image File load completion")
                                        : label->text();
            QVERIFY2(metrics.horizontalAdvance(caption) <= room.width(),
                     qPrintable(label->objectName()));
            QVERIFY2(metrics.height() <= room.height(), qPrintable(label->objectName()));
        }
        for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
            const QFontMetrics metrics(button->font());
            QStringList captions = {button->text()};
            if (button == form->Command1)
                captions << QStringLiteral("MTI out") << QStringLiteral("Wav out");
            int room = button->width();
            if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                const QStyle::SubElement contents = qobject_cast<QCheckBox*>(button)
                                                        ? QStyle::SE_CheckBoxContents
                                                        : QStyle::SE_RadioButtonContents;
                room = button->style()->subElementRect(contents, &option, button).width();
            } else {
                room -= 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin);
            }
            for (const QString& caption : captions)
                QVERIFY2(metrics.horizontalAdvance(caption) <= room,
                         qPrintable(button->objectName() + ": " + caption));
            QVERIFY2(metrics.height() <= button->height(), qPrintable(button->objectName()));
        }
        for (QGroupBox* frame : form->findChildren<QGroupBox*>()) {
            const QFontMetrics metrics(frame->font());
            QVERIFY(metrics.horizontalAdvance(frame->title()) < frame->width() / 2);
            // The frame's caption ends above its first control.
            int firstTop = frame->height();
            for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                firstTop = std::min(firstTop, child->y());
            QVERIFY2(metrics.height() <= firstTop + 1, qPrintable(frame->objectName()));
        }
        const QFontMetrics fieldMetrics(form->Text1[2]->font());
        for (QLineEdit* field : form->Text1)
            QVERIFY(fieldMetrics.horizontalAdvance(QStringLiteral("FFFF")) <
                    field->contentsRect().width());
    }

    // The face the layout was made for keeps its size; a wider one is set smaller, not clipped.
    void fontSizeFollowsTheFace() {
        if (!QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans Condensed")) ||
            !QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")))
            QSKIP("the DejaVu faces are not installed");
        QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("DejaVu Sans Condensed"));
        QCOMPARE(form->font().pointSizeF(), 8.25);
        const TestForm wide(QStringList{"DejaVu Sans"});
        QCOMPARE(QFontInfo(wide.font()).family(), QStringLiteral("DejaVu Sans"));
        QVERIFY(wide.font().pointSizeF() < 8.25);
        QVERIFY(wide.font().pointSizeF() >= 6.0);
        QCOMPARE(wide.Check1->font(), wide.font());
    }

    void expertModeBackAndForth() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const tonemak::TwipsScale& scale = form->twipsScale();
        const QPoint position = form->pos();
        const int height = form->height();
        form->Text2->setText(QStringLiteral("40"));
        form->Check1->click();
        QCOMPARE(form->outerWidthTwips(), 8940);
        QCOMPARE(form->frameGeometry().width(), scale.x(8940));
        QVERIFY(form->Frame2->geometry().right() < form->width());
        QVERIFY(form->Frame2->isVisible());
        QCOMPARE(form->height(), height);
        QCOMPARE(form->pos(), position);

        // Drawn afresh: whatever the picture held before is replaced by the present curve.
        const QImage drawn = form->Picture1->image().copy();
        form->Picture1->cls();
        form->Check1->click();
        QCOMPARE(form->outerWidthTwips(), 4725);
        QCOMPARE(form->frameGeometry().width(), scale.x(4725));
        QCOMPARE(form->Picture1->image(), drawn);
        QVERIFY(!form->Frame2->isVisible());
        QCOMPARE(form->Text2->text(), QStringLiteral("40"));
        QCOMPARE(form->Text5->text(), QStringLiteral("2000"));
        QCOMPARE(form->pos(), position);
        QVERIFY(form->reports.empty());
    }

    void mtiModeBackAndForth() {
        form->Check2->click();
        QCOMPARE(form->Command1->text(), QStringLiteral("MTI out"));
        form->Check2->click();
        QCOMPARE(form->Command1->text(), QStringLiteral("Wav out"));
        form->Check2->click();
        QCOMPARE(form->Command1->text(), QStringLiteral("MTI out"));
        QCOMPARE(form->Command2->text(), QStringLiteral("MZT Out"));
    }

    void nameFieldKeepsControlCharacters_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");  // typed after the cursor was put at `cursor`
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<QString>("expected");
        const QString name = QStringLiteral("GAME\r     ");
        QTest::newRow("typed at the end")
            << name << "X" << 10 << 0 << QStringLiteral("GAME\r     X");
        QTest::newRow("typed at the start")
            << name << "A" << 0 << 0 << QStringLiteral("AGAME\r     ");
        QTest::newRow("typed before the return")
            << name << "S" << 4 << 0 << QStringLiteral("GAMES\r     ");
        QTest::newRow("blank erased after the return")
            << name << "" << 10 << 5 << QStringLiteral("GAME\r");
        QTest::newRow("letter erased before the return")
            << name << "" << 4 << 1 << QStringLiteral("GAM\r     ");
        QTest::newRow("other controls") << QStringLiteral("A\x01\tB\x1F\x7F") << "Z" << 1 << 0
                                        << QStringLiteral("AZ\x01\tB\x1F\x7F");
    }

    void nameFieldKeepsControlCharacters() {
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(int, cursor);
        QFETCH(int, backspaces);
        QFETCH(QString, expected);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QLineEdit* name = form->Text1[1];
        name->setText(start);
        QCOMPARE(name->text(), start);
        name->setFocus();
        name->setCursorPosition(cursor);
        for (int i = 0; i < backspaces; ++i) QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClicks(name, keys);
        QCOMPARE(name->text(), expected);
        QCOMPARE(form->headerFields().Name, expected.toStdString());
    }

    // A carriage return is drawn as a mark where the line edit would show a blank.
    void nameFieldDrawsControlCharacters() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QLineEdit* name = form->Text1[1];
        name->setText(QStringLiteral("A B"));
        name->setCursorPosition(0);
        const QImage blank = name->grab().toImage();
        name->setText(QStringLiteral("A\rB"));
        name->setCursorPosition(0);
        const QImage marked = name->grab().toImage();
        QCOMPARE(marked.size(), blank.size());
        QVERIFY(marked != blank);
        // The difference lies between the A and the B.
        const int a = name->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        int left = marked.width();
        int right = -1;
        for (int y = 0; y < marked.height(); ++y)
            for (int x = 0; x < marked.width(); ++x)
                if (marked.pixel(x, y) != blank.pixel(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        const QFontMetrics metrics(name->font());
        QVERIFY(left > a + metrics.horizontalAdvance(QLatin1Char('A')) / 2);
        QVERIFY(right < a + metrics.horizontalAdvance(QStringLiteral("A B")));
        QVERIFY(tonemak::NameField::isMarked(QChar(0x0D)));
        QVERIFY(tonemak::NameField::isMarked(QChar(0x9D)));
        QVERIFY(!tonemak::NameField::isMarked(QChar(0x20)));
        QVERIFY(!tonemak::NameField::isMarked(QChar(0xA0)));
    }

    void headerFieldsRoundTrip() {
        tonemak::HeaderFields fields;
        fields.Type = "01";
        fields.Name = "GAME\r\x01 \xC3\xA9";  // a carriage return, a control and an e acute
        fields.Size = "1000";
        fields.LoadAdr = "1200";
        fields.ExecAdr = "12A0";
        form->showHeaderFields(fields);
        QCOMPARE(form->Text1[1]->text(), QString::fromUtf8("GAME\r\x01 \xC3\xA9"));
        QVERIFY(form->headerFields() == fields);
    }
};

QTEST_MAIN(Form1LayoutTest)
#include "form1_layout_test.moc"
