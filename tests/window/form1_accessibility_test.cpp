// The window as assistive technology and the keyboard meet it: accessible names, roles and
// descriptions, the labels' buddies, the status line, the Name field's text read aloud, Enter and
// Space on the buttons, the focus order under Tab and a visible focus on every control.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "common/text.h"
#include "window/accessibility.h"
#include "window/picture_box.h"
#include "window_test_support.h"

using tonemak::testing::TestForm;
using tonemak::testing::writeBytes;

namespace {

QAccessibleInterface* accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

}  // namespace

class Form1AccessibilityTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TestForm> form;

    QWidget* control(const QString& name) const {
        return tonemak::testing::namedControl(*form, name);
    }

    void showActive(bool expert) {
        if (expert)
            form->Check1->setChecked(true);
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

  private Q_SLOTS:
    void initTestCase() { tonemak::testing::pinEnvironment(); }
    void init() { form = std::make_unique<TestForm>(); }
    void cleanup() { form.reset(); }

    void namesAndRoles_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("described");
        const auto row = [](const char* control, QAccessible::Role role, const char* name,
                            bool described) {
            QTest::newRow(control) << QString::fromLatin1(control) << static_cast<int>(role)
                                   << QString::fromUtf8(name) << described;
        };
        row("Text1_0", QAccessible::EditableText, "Type", true);
        row("Text1_1", QAccessible::EditableText, "Name", true);
        row("Text1_2", QAccessible::EditableText, "Size", true);
        row("Text1_3", QAccessible::EditableText, "LoadAdr", true);
        row("Text1_4", QAccessible::EditableText, "ExecAdr", true);
        row("Command3", QAccessible::Button, "Play", true);
        row("Command2", QAccessible::Button, "MZT Out", true);
        row("Command1", QAccessible::Button, "Wav Out", true);
        row("Check1", QAccessible::CheckBox, "Expert mode", true);
        row("Check2", QAccessible::CheckBox, "MTI mode", true);
        row("Option1_0", QAccessible::RadioButton, "Sin wave", false);
        row("Option1_1", QAccessible::RadioButton, "Square wave ", false);
        row("Option1_2", QAccessible::RadioButton, "Rectangle wave", false);
        row("Text3", QAccessible::EditableText, "Cut level", true);
        row("HScroll2", QAccessible::ScrollBar, "Cut level", true);
        row("Text2", QAccessible::EditableText, "Volume", true);
        row("HScroll1", QAccessible::ScrollBar, "Volume", true);
        row("Text4", QAccessible::EditableText, "Short pulse width", true);
        row("Text5", QAccessible::EditableText, "Baud rate", true);
        row("Check3", QAccessible::CheckBox, "HighCompressMode", true);
        row("Picture1", QAccessible::Graphic, "Waveform preview", true);
        row("Label3", QAccessible::StatusBar, "", true);
        row("Label2", QAccessible::StaticText, "", true);
    }
    void namesAndRoles() {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(bool, described);
        QAccessibleInterface* iface = accessible(this->control(control));
        QVERIFY(iface != nullptr);
        QCOMPARE(static_cast<int>(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(!iface->text(QAccessible::Description).isEmpty(), described);
    }

    // No control that takes the focus is left without a name.
    void everyFocusableControlIsNamed() {
        for (QWidget* widget : form->findChildren<QWidget*>()) {
            if (!(widget->focusPolicy() & Qt::TabFocus))
                continue;
            QVERIFY2(!accessible(widget)->text(QAccessible::Name).trimmed().isEmpty(),
                     qPrintable(widget->objectName()));
        }
    }

    // The preview is an image that describes itself.
    void previewIsAnImage() {
        QAccessibleInterface* iface = accessible(form->Picture1);
        QAccessibleImageInterface* image = iface->imageInterface();
        QVERIFY(image != nullptr);
        QVERIFY(image->imageDescription().contains(QStringLiteral("pulse")));
        QCOMPARE(image->imageSize(), form->Picture1->size());
    }

    // Each caption is its field's buddy and its accessible label.
    void labelsAreBuddies_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        QTest::newRow("Type") << "Label1_0"
                              << "Text1_0";
        QTest::newRow("Name") << "Label1_1"
                              << "Text1_1";
        QTest::newRow("Size") << "Label1_2"
                              << "Text1_2";
        QTest::newRow("LoadAdr") << "Label1_3"
                                 << "Text1_3";
        QTest::newRow("ExecAdr") << "Label1_4"
                                 << "Text1_4";
        QTest::newRow("Cut level") << "Label4_1"
                                   << "Text3";
        QTest::newRow("Volume") << "Label4_0"
                                << "Text2";
        QTest::newRow("Short pulse width") << "Label4_2"
                                           << "Text4";
        QTest::newRow("Baud rate") << "Label4_3"
                                   << "Text5";
        QTest::newRow("Machine") << "Label7"
                                 << "Combo1";
    }
    void labelsAreBuddies() {
        QFETCH(QString, label);
        QFETCH(QString, field);
        auto* caption = qobject_cast<QLabel*>(control(label));
        QVERIFY(caption != nullptr);
        QCOMPARE(caption->buddy(), control(field));
        bool labelled = false;
        for (const auto& [other, relation] :
             accessible(control(field))->relations(QAccessible::Label))
            labelled = labelled || other->object() == caption;
        QVERIFY(labelled);
    }

    // The status line is a status bar named by its text, whatever wrote it last. (That it
    // announces each change is seen through the accessibility bus: tests/desktop.)
    void statusLineIsNamedByItsText() {
        QTemporaryDir folder;
        const QString game = folder.filePath(QStringLiteral("GAME.mzt"));
        writeBytes(game, tonemak::testing::tapeHeader(0x01, QByteArray("GAME\r           "), 3,
                                                      0x1200, 0x1200) +
                             QByteArray("\x3E\x01\xC9", 3));
        QAccessibleInterface* status = accessible(form->Label3);
        form->openFile(game);
        QCOMPARE(status->text(QAccessible::Name),
                 QStringLiteral(" MZ Tape image File load completion"));
        form->Command1->click();
        QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Completion"));
        QCOMPARE(status->role(), QAccessible::StatusBar);
    }

    // The Name field's tool tip and its description show the Name as the machine shows it, its
    // own lowercase letters and graphics included (the header bytes as the field holds them: one
    // Windows-1252 character a byte); the field itself keeps those characters.
    void nameInTheMachinesCharacters_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("description");
        QTest::newRow("capitals") << QByteArray("GAME\r           ") << "GAME"
                                  << "GAME, carriage return, 11 blanks";
        QTest::newRow("lowercase at the machine's codes")
            << QByteArray(
                   "M\xB7\xB7\xB0\xB8\xA1\xB0\x9C\x92\x9D \xAB"
                   "4\r  ")
            << "Moonlander v4"
            << "Moonlander v4, carriage return, 2 blanks";
        QTest::newRow("Wooky II") << QByteArray("W\xB7\xB7\xA9\xBD II\r       ") << "Wooky II"
                                  << "Wooky II, carriage return, 7 blanks";
        // The machine shows a graphic for ASCII's "o" (6F).
        QTest::newRow("ASCII lowercase, a graphic on the machine")
            << QByteArray("Go\r") << QString::fromUtf8("G\xF0\x9C\xB0\x94")
            << QString::fromUtf8("G\xF0\x9C\xB0\x94, carriage return");
        QTest::newRow("umlauts and the pound") << QByteArray(
                                                      "G\x9D\xAD\xAE \xFB"
                                                      "5\r")
                                               << QString::fromUtf8(
                                                      "Gr\xC3\xBC\xC3\x9F \xC2\xA3"
                                                      "5")
                                               << QString::fromUtf8(
                                                      "Gr\xC3\xBC\xC3\x9F \xC2\xA3"
                                                      "5, carriage return");
        QTest::newRow("empty") << QByteArray() << ""
                               << "empty";
    }

    void nameInTheMachinesCharacters() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, toolTip);
        QFETCH(QString, description);
        const QString field =
            QString::fromStdString(tonemak::cp1252TextToUtf8(bytes.toStdString()));
        form->Text1[1]->setText(field);
        QCOMPARE(form->Text1[1]->toolTip(), toolTip);
        QCOMPARE(accessible(form->Text1[1])->text(QAccessible::Description), description);
        QCOMPARE(form->Text1[1]->text(), field);
        QCOMPARE(form->headerFields().Name, field.toStdString());
    }

    // The Name field's control characters and end blanks reach assistive technology readably,
    // one character for one, and spelled out as a whole; the field's own text is untouched.
    void nameFieldReadsReadably() {
        const QString name = QStringLiteral("GAME\r") + QString(11, QLatin1Char(' '));
        form->Text1[1]->setText(name);
        QAccessibleInterface* iface = accessible(form->Text1[1]);
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text != nullptr);
        const QString shown = QStringLiteral("GAME") + QChar(0x240D) + QString(11, QChar(0x2423));
        QCOMPARE(text->characterCount(), 16);
        QCOMPARE(text->text(0, 16), shown);
        QCOMPARE(text->text(3, 5), shown.mid(3, 2));
        QCOMPARE(iface->text(QAccessible::Value), shown);
        QCOMPARE(iface->text(QAccessible::Description),
                 QStringLiteral("GAME, carriage return, 11 blanks"));
        QCOMPARE(form->Text1[1]->text(), name);
        QCOMPARE(form->headerFields().Name, name.toStdString());
        QVERIFY(iface->state().editable);

        text->setCursorPosition(4);
        QCOMPARE(form->Text1[1]->cursorPosition(), 4);
        text->setSelection(0, 1, 3);
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(start, 1);
        QCOMPARE(end, 3);
        QCOMPARE(form->Text1[1]->selectedText(), QStringLiteral("AM"));
    }

    void spelledOut_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spelled");
        QTest::newRow("empty") << ""
                               << "empty";
        QTest::newRow("plain") << "HELLO"
                               << "HELLO";
        QTest::newRow("ended") << "HELLO\r"
                               << "HELLO, carriage return";
        QTest::newRow("inner blank") << "MY GAME\r   "
                                     << "MY GAME, carriage return, 3 blanks";
        QTest::newRow("blank first") << " A"
                                     << "1 blank, A";
        QTest::newRow("blanks only") << "   "
                                     << "3 blanks";
        QTest::newRow("blank before cr") << "A \r"
                                         << "A, 1 blank, carriage return";
        QTest::newRow("tab, line feed") << "A\tB\n"
                                        << "A, tab, B, line feed";
        QTest::newRow("other controls") << QStringLiteral("\x01\x7F") + QChar(0x85)
                                        << "control character 01, delete character, control "
                                           "character 85";
    }
    void spelledOut() {
        QFETCH(QString, text);
        QFETCH(QString, spelled);
        QCOMPARE(tonemak::spelledOut(text), spelled);
    }

    void visibleControlCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("visible");
        QTest::newRow("plain") << "MY GAME"
                               << "MY GAME";
        QTest::newRow("cr, end blanks")
            << "A\r  " << QStringLiteral("A") + QChar(0x240D) + QChar(0x2423) + QChar(0x2423);
        QTest::newRow("controls") << QStringLiteral("\x01\x1F\x7F") + QChar(0x9F)
                                  << QString(QChar(0x2401)) + QChar(0x241F) + QChar(0x2421) +
                                         QChar(0xFFFD);
    }
    void visibleControlCharacters() {
        QFETCH(QString, text);
        QFETCH(QString, visible);
        QCOMPARE(tonemak::visibleControlCharacters(text), visible);
    }

    // Enter, Return and Space press a focused button.
    void keysPressAButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << static_cast<int>(Qt::Key_Return);
        QTest::newRow("Enter") << static_cast<int>(Qt::Key_Enter);
        QTest::newRow("Space") << static_cast<int>(Qt::Key_Space);
    }
    void keysPressAButton() {
        QFETCH(int, key);
        QTemporaryDir folder;
        const tonemak::testing::WorkingFolder inFolder(folder.path());
        showActive(false);
        for (QPushButton* button : {form->Command2, form->Command1}) {
            button->setFocus();
            QSignalSpy clicks(button, &QPushButton::clicked);
            QTest::keyClick(button, static_cast<Qt::Key>(key));
            QCOMPARE(clicks.count(), 1);
        }
    }

    // Tab from the start-up focus ("Wav Out") runs through every control in the layout's order
    // and comes round again; Shift+Tab goes back the same way.
    void tabFollowsTheLayout() {
        showActive(true);
        QCOMPARE(QApplication::focusWidget(), form->Command1);
        const QStringList expected = {"Combo1",   "Check1",   "Check2",   "Option1_0", "Text3",
                                      "HScroll2", "Text2",    "HScroll1", "Text4",     "Text5",
                                      "Check3",   "Text1_0",  "Text1_1",  "Text1_2",   "Text1_3",
                                      "Text1_4",  "Command3", "Command2", "Command1"};
        QStringList forward;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(forward, expected);
        QStringList backward;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward.prepend(QApplication::focusWidget()->objectName());
        }
        QStringList back = expected;
        back.prepend(QStringLiteral("Command1"));
        back.removeLast();
        QCOMPARE(backward, back);
    }

    // Every control that the keyboard reaches looks different while it has the focus.
    void focusIsVisible() {
        showActive(true);
        QStringList unmarked;
        for (int i = 0; i < 19; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            if (auto* edit = qobject_cast<QLineEdit*>(focused))
                edit->setCursorMoveStyle(Qt::LogicalMoveStyle);
            const QImage withFocus = focused->grab().toImage();
            form->Picture1->setFocusPolicy(Qt::StrongFocus);
            form->Picture1->setFocus(Qt::TabFocusReason);
            const QImage without = focused->grab().toImage();
            form->Picture1->setFocusPolicy(Qt::NoFocus);
            focused->setFocus(Qt::TabFocusReason);
            if (withFocus == without)
                unmarked << focused->objectName();
        }
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QLatin1String(", "))));
    }

    // The focus frame is all the scroll bars' style adds: a bar without the focus is drawn as
    // the application's style draws it.
    void scrollBarsOtherwiseDrawnAsTheStyle() {
        showActive(true);
        form->Text2->setFocus();
        const QImage ours = form->HScroll1->grab().toImage();
        form->HScroll1->setStyle(nullptr);
        QCOMPARE(form->HScroll1->grab().toImage(), ours);
    }
};

QTEST_MAIN(Form1AccessibilityTest)
#include "form1_accessibility_test.moc"
