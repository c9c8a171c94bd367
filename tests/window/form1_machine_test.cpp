// The machine choice: its entries from the table of machines, the baud rate it sets, Custom
// for a rate set otherwise, what is remembered for the next start, and its names for assistive
// technology.

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "window/machine_choice.h"
#include "window_test_support.h"

using tonemak::testing::settingsAt;
using tonemak::testing::TestForm;

namespace {

const QStringList kEntries = {
    QStringLiteral("MZ-80K, MZ-80A: 1200 baud"),
    QStringLiteral("MZ-700, MZ-800, MZ-1500: 1200 baud"),
    QStringLiteral("MZ-80B, MZ-2000, MZ-2500: 2000 baud"),
    QStringLiteral("MZ-80K, MZ-80A: fast loader"),
    QStringLiteral("MZ-700, MZ-800, MZ-1500: fast loader"),
};

QStringList entryTexts(const QComboBox& box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
    return texts;
}

// Types `text` over the whole of `box`, key by key, as a user would.
void typeOver(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

}  // namespace

class Form1MachineTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QTemporaryDir> folder;
    QString settingsPath;

    std::unique_ptr<TestForm> start() {
        return std::make_unique<TestForm>(settingsAt(settingsPath));
    }

    static void verifyRate(const TestForm& form, const QString& baudRate, const QString& width) {
        QCOMPARE(form.Text5->text(), baudRate);
        QCOMPARE(form.Text4->text(), width);
    }

  private Q_SLOTS:
    void initTestCase() { tonemak::testing::pinEnvironment(); }
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        settingsPath = folder->filePath(QStringLiteral("tonemak.conf"));
    }
    void cleanup() { folder.reset(); }

    // The first start keeps the design's values: 2000 baud, the entry it belongs to, no Custom,
    // and nothing written to the settings.
    void firstStart() {
        {
            auto form = start();
            QCOMPARE(entryTexts(*form->Combo1), kEntries);
            QCOMPARE(form->Combo1->currentText(), kEntries[2]);
            verifyRate(*form, QStringLiteral("2000"), QStringLiteral("333.3333"));
            QVERIFY(form->reports.empty());
            QCOMPARE(form->Label7->text(), QStringLiteral("Machine"));
            QVERIFY(form->Combo1->isEnabled());
        }
        QVERIFY(settingsAt(settingsPath)->allKeys().isEmpty());
    }

    void entryChosen_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("baudRate");
        QTest::addColumn<QString>("width");
        QTest::newRow("MZ-80K") << 0 << "1200"
                                << "555.5556";
        QTest::newRow("MZ-700") << 1 << "1200"
                                << "555.5556";
        QTest::newRow("MZ-80B") << 2 << "2000"
                                << "333.3333";
        QTest::newRow("MZ-80K fast loader") << 3 << "1200"
                                            << "555.5556";
        QTest::newRow("MZ-700 fast loader") << 4 << "1200"
                                            << "555.5556";
    }

    // An entry chosen sets the panel's baud rate, and the pulse width follows it; the next start
    // finds the same entry and rate.
    void entryChosen() {
        QFETCH(int, entry);
        QFETCH(QString, baudRate);
        QFETCH(QString, width);
        {
            auto form = start();
            // Away first, so that the choice is a change, whichever entry was selected.
            form->Combo1->setCurrentIndex(entry == 0 ? 1 : 0);
            form->Combo1->setCurrentIndex(entry);
            QCOMPARE(form->Combo1->currentText(), kEntries[entry]);
            verifyRate(*form, baudRate, width);
            QCOMPARE(form->Combo1->count(), kEntries.size());  // no Custom
            QVERIFY(form->reports.empty());
        }
        auto again = start();
        QCOMPARE(again->Combo1->currentText(), kEntries[entry]);
        verifyRate(*again, baudRate, width);
    }

    // The closed box shows each entry's short text whole: a cut one ("MZ-700 fas") tells the
    // user less than the list did.
    void everyShortTextFits() {
        auto form = start();
        form->show();
        QStyleOptionComboBox option;
        option.initFrom(form->Combo1);
        const QRect field = form->Combo1->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, form->Combo1);
        const QFontMetrics metrics(form->Combo1->font());
        for (const tonemak::MachineEntry& entry : tonemak::machineEntries())
            QVERIFY2(metrics.horizontalAdvance(entry.shortText) <= field.width(),
                     qPrintable(entry.shortText +
                                QStringLiteral(" is wider than %1 px").arg(field.width())));
    }

    // The keyboard chooses as the mouse does.
    void chosenWithTheKeyboard() {
        auto form = start();
        form->show();
        form->Combo1->setFocus();
        QTest::keyClick(form->Combo1, Qt::Key_Up);
        QCOMPARE(form->Combo1->currentText(), kEntries[1]);
        verifyRate(*form, QStringLiteral("1200"), QStringLiteral("555.5556"));
    }

    // A rate typed by hand selects Custom, which then stays in the list; a family chosen again
    // sets its rate, and Custom chosen again brings back the rate typed.
    void typedRateIsCustom() {
        {
            auto form = start();
            form->Combo1->setCurrentIndex(1);
            typeOver(form->Text5, QStringLiteral("1500"));
            QCOMPARE(form->Combo1->currentText(), QStringLiteral("Custom"));
            QCOMPARE(entryTexts(*form->Combo1), kEntries + QStringList{"Custom"});
            verifyRate(*form, QStringLiteral("1500"), QStringLiteral("444.4444"));
            form->Combo1->setCurrentIndex(0);
            verifyRate(*form, QStringLiteral("1200"), QStringLiteral("555.5556"));
            form->Combo1->setCurrentIndex(static_cast<int>(kEntries.size()));
            verifyRate(*form, QStringLiteral("1500"), QStringLiteral("444.4444"));
            QVERIFY(form->reports.empty());
        }
        auto again = start();
        QCOMPARE(again->Combo1->currentText(), QStringLiteral("Custom"));
        verifyRate(*again, QStringLiteral("1500"), QStringLiteral("444.4444"));
    }

    // While the box is being cleared to type a new rate, nothing the panel cannot take is kept:
    // the next start has the last rate that it took.
    void halfTypedRateNotKept() {
        {
            auto form = start();
            typeOver(form->Text5, QStringLiteral("1400"));
            form->Text5->selectAll();
            QTest::keyClick(form->Text5, Qt::Key_Backspace);
            QCOMPARE(form->Text5->text(), QString());
            QCOMPARE(form->Combo1->currentText(), QStringLiteral("Custom"));
        }
        auto again = start();
        verifyRate(*again, QStringLiteral("1400"), QStringLiteral("476.1905"));
        QVERIFY(again->reports.empty());
    }

    // HighCompressMode moves the rate off the family's and selects Custom; switched off, it
    // puts the family's rate back, and the family is selected again.
    void highCompressModeAndBack() {
        auto form = start();
        form->Combo1->setCurrentIndex(1);
        form->Check3->click();
        verifyRate(*form, QStringLiteral("1225"), QStringLiteral("544.2177"));
        QCOMPARE(form->Combo1->currentText(), QStringLiteral("Custom"));
        form->Check3->click();
        verifyRate(*form, QStringLiteral("1200"), QStringLiteral("555.5556"));
        QCOMPARE(form->Combo1->currentText(), kEntries[1]);
    }

    // Settings that this window never wrote, or a rate it cannot take, leave the design's
    // values: 2000 baud, MZ-80B, and no failure.
    void unusableSettingsIgnored_data() {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("customRate");
        QTest::newRow("a machine not in the table") << "MZ-3500"
                                                    << "";
        QTest::newRow("Custom without a rate") << "Custom"
                                               << "";
        QTest::newRow("Custom at no rate") << "Custom"
                                           << "0";
        QTest::newRow("Custom with letters") << "Custom"
                                             << "fast";
    }

    void unusableSettingsIgnored() {
        QFETCH(QString, machine);
        QFETCH(QString, customRate);
        {
            auto settings = settingsAt(settingsPath);
            settings->setValue(QStringLiteral("machine"), machine);
            settings->setValue(QStringLiteral("customBaudRate"), customRate);
        }
        auto form = start();
        QCOMPARE(form->Combo1->currentText(), kEntries[2]);
        verifyRate(*form, QStringLiteral("2000"), QStringLiteral("333.3333"));
        QVERIFY(form->fieldFailure(form->Text5) == nullptr);
        QVERIFY(form->reports.empty());
    }

    // Named "Machine" and labelled by its caption, the way Linux screen readers name a combo
    // box; its value is the entry chosen, machines and rate in full.
    void namedForScreenReaders() {
        auto form = start();
        QCOMPARE(form->Combo1->accessibleName(), QStringLiteral("Machine"));
        QCOMPARE(form->Label7->buddy(), form->Combo1);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form->Combo1);
        QCOMPARE(box->role(), QAccessible::ComboBox);
        bool labelled = false;
        for (const auto& [other, relation] : box->relations(QAccessible::Label))
            labelled = labelled || other->object() == form->Label7;
        QVERIFY(labelled);
        QCOMPARE(box->text(QAccessible::Value), kEntries[2]);
        QVERIFY(!box->text(QAccessible::Description).isEmpty());
    }
};

QTEST_MAIN(Form1MachineTest)
#include "form1_machine_test.moc"
