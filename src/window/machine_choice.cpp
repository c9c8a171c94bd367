#include "window/machine_choice.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

#include "machines/machines.h"

namespace tonemak {

namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kShortTextRole = Qt::UserRole + 1;

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The closed box is as narrow as the stock family's name: "MZ-700 fast" would be cut, so the
// fast loader's entry drops the "MZ-" every model shares ("700 fast").
QString fastShortText(const QString& family) {
    const QString model = family.startsWith(QStringLiteral("MZ-")) ? family.mid(3) : family;
    return model + QStringLiteral(" fast");
}

}  // namespace

std::vector<MachineEntry> machineEntries() {
    std::vector<MachineEntry> entries;
    for (const Machine& machine : machines()) {
        const QString family = fromView(familyName(machine.family));
        const auto same = [&](const MachineEntry& entry) { return entry.key == family; };
        auto found = std::find_if(entries.begin(), entries.end(), same);
        if (found == entries.end()) {
            entries.push_back({family, family, fromView(machine.model), machine.baudRate});
            continue;
        }
        found->text += QStringLiteral(", ") + fromView(machine.model);
    }
    // The loader made for the family's first machine that runs it: the monitors of a family
    // read the same tapes.
    std::vector<MachineEntry> turboEntries;
    for (const MachineEntry& stock : entries) {
        for (const Machine& machine : machines()) {
            if (machine.turbo && fromView(familyName(machine.family)) == stock.key) {
                turboEntries.push_back(
                    {stock.key + QStringLiteral(" fast loader"), fastShortText(stock.key),
                     stock.text + QStringLiteral(": fast loader"), stock.baudRate, &machine});
                break;
            }
        }
    }
    for (MachineEntry& entry : entries)
        entry.text += QStringLiteral(": %1 baud").arg(entry.baudRate);
    for (MachineEntry& turbo : turboEntries) entries.push_back(std::move(turbo));
    return entries;
}

const MachineEntry* findMachineEntry(const std::vector<MachineEntry>& entries, const QString& key) {
    const auto same = [&](const MachineEntry& entry) { return entry.key == key; };
    const auto found = std::find_if(entries.begin(), entries.end(), same);
    return found == entries.end() ? nullptr : &*found;
}

MachineBox::MachineBox(QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

void MachineBox::addEntry(const MachineEntry& entry) {
    addItem(entry.text);
    const int index = count() - 1;
    setItemData(index, entry.key, kKeyRole);
    setItemData(index, entry.shortText, kShortTextRole);
}

int MachineBox::indexOfKey(const QString& key) const {
    return findData(key, kKeyRole);
}

QString MachineBox::keyAt(int index) const {
    return itemData(index, kKeyRole).toString();
}

// The list opens at least as wide as its longest line.
void MachineBox::showPopup() {
    QAbstractItemView* const list = view();
    const int frame = 2 * list->frameWidth() + 8;
    list->setMinimumWidth(std::max(width(), list->sizeHintForColumn(0) + frame));
    QComboBox::showPopup();
}

void MachineBox::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString shortText = itemData(currentIndex(), kShortTextRole).toString();
    if (!shortText.isEmpty())
        option.currentText = shortText;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace tonemak
