// The machine choice: Combo1 and the baud rate Text5 follow one another, and the choice is kept
// between runs.

#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardPaths>

#include "common/flag_scope.h"
#include "common/numeric.h"
#include "window/form1.h"
#include "window/machine_choice.h"
#include "window/qt_text.h"

namespace tonemak {

namespace {

const QString kMachineSetting = QStringLiteral("machine");
const QString kCustomBaudRateSetting = QStringLiteral("customBaudRate");

// A rate the panel takes: one whose short pulse width can be worked out.
bool usableBaudRate(const QString& text) {
    return NumericValue(toUtf8(text)) != 0.0;
}

}  // namespace

// The folder is looked up at each call, not once a run as QSettings' own lookup is, so that a
// test that points XDG_CONFIG_HOME elsewhere is kept apart from the user's settings.
std::unique_ptr<QSettings> Form1::userSettings() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<QSettings>(folder + QStringLiteral("/tonemak/tonemak.conf"),
                                       QSettings::IniFormat);
}

void Form1::createMachineChoice() {
    for (const MachineEntry& entry : machineEntries()) Combo1->addEntry(entry);
    selectMachine(-1);  // until the rate is known
    connect(Combo1, &QComboBox::currentIndexChanged, this, &Form1::Combo1_Change);
}

int Form1::customMachineIndex() {
    const QString key = QLatin1String(kCustomMachineKey);
    if (Combo1->indexOfKey(key) < 0)
        Combo1->addEntry({key, key, key, 0});
    return Combo1->indexOfKey(key);
}

// The choice remembered, if any, with the rate it set; else the design's rate of 2000 and the
// entry it belongs to. A remembered rate the panel cannot take is not restored. Restoring
// remembers nothing anew.
void Form1::restoreMachine() {
    restoreMachineChoice();
    followedBaudRate_ = Text5->text();
}

void Form1::restoreMachineChoice() {
    const QString key = settings_ ? settings_->value(kMachineSetting).toString() : QString();
    const FlagScope choosing(choosingMachine_);
    const std::vector<MachineEntry> entries = machineEntries();
    for (const MachineEntry& entry : entries) {
        if (entry.key == key) {
            lastFamily_ = key;
            selectMachine(Combo1->indexOfKey(key));
            Text5->setText(QString::number(entry.baudRate));
            return;
        }
    }
    const QString customRate =
        settings_ ? settings_->value(kCustomBaudRateSetting).toString() : QString();
    if (key == QLatin1String(kCustomMachineKey) && usableBaudRate(customRate)) {
        customBaudRate_ = customRate;
        selectMachine(customMachineIndex());
        Text5->setText(customRate);
        return;
    }
    const double rate = NumericValue(toUtf8(Text5->text()));
    for (const MachineEntry& entry : entries) {
        if (entry.baudRate == rate) {
            lastFamily_ = entry.key;
            selectMachine(Combo1->indexOfKey(entry.key));
            return;
        }
    }
    selectMachine(customMachineIndex());
}

void Form1::Combo1_Change(int index) {
    if (ended_ || choosingMachine_ || index < 0)
        return;
    const QString key = Combo1->keyAt(index);
    {
        const FlagScope choosing(choosingMachine_);
        if (key == QLatin1String(kCustomMachineKey)) {
            if (!customBaudRate_.isEmpty())
                Text5->setText(customBaudRate_);
        } else {
            lastFamily_ = key;
            for (const MachineEntry& entry : machineEntries())
                if (entry.key == key)
                    Text5->setText(QString::number(entry.baudRate));
        }
    }
    followedBaudRate_ = Text5->text();
    rememberMachine();
}

// A family entry stays selected while the rate is its own. Another rate selects Custom, and
// the rate of the family last chosen, set again (HighCompressMode switched off, say), selects
// that family again.
void Form1::machineFollowsBaudRate() {
    if (choosingMachine_ || ended_ || Text5->text() == followedBaudRate_)
        return;
    const QString text = Text5->text();
    followedBaudRate_ = text;
    const double rate = NumericValue(toUtf8(text));
    int lastFamilyRate = 0;
    int currentRate = 0;
    const QString current = Combo1->keyAt(Combo1->currentIndex());
    for (const MachineEntry& entry : machineEntries()) {
        if (entry.key == lastFamily_)
            lastFamilyRate = entry.baudRate;
        if (entry.key == current)
            currentRate = entry.baudRate;
    }
    if (currentRate != 0 && currentRate == rate)
        return;
    if (lastFamilyRate != 0 && lastFamilyRate == rate) {
        selectMachine(Combo1->indexOfKey(lastFamily_));
    } else {
        if (usableBaudRate(text))
            customBaudRate_ = text;
        selectMachine(customMachineIndex());
    }
    rememberMachine();
}

const Machine* Form1::chosenTurboMachine() const {
    const std::vector<MachineEntry> entries = machineEntries();
    const MachineEntry* entry = findMachineEntry(entries, Combo1->keyAt(Combo1->currentIndex()));
    return entry ? entry->turboMachine : nullptr;
}

void Form1::selectMachine(int index) {
    const QSignalBlocker quiet(Combo1);
    Combo1->setCurrentIndex(index);
}

// Nothing is kept until the user has changed something: a window that was never changed starts
// from the design's values again.
void Form1::rememberMachine() {
    if (!settings_)
        return;
    const QString key = Combo1->keyAt(Combo1->currentIndex());
    settings_->setValue(kMachineSetting, key);
    if (key == QLatin1String(kCustomMachineKey) && !customBaudRate_.isEmpty())
        settings_->setValue(kCustomBaudRateSetting, customBaudRate_);
}

}  // namespace tonemak
