#pragma once

// The window's machine choice: one entry for each family in the table of machines, with the baud
// rate its ROMs read, and "Custom" for a rate edited by hand. The closed box shows the family's
// name, which fits the narrow window; the open list names every machine of the family and its
// rate.

#include <QComboBox>
#include <QString>
#include <vector>

namespace tonemak {

struct Machine;

struct MachineEntry {
    QString key;        // what the settings keep: the family's name ("MZ-700"), or "Custom"
    QString shortText;  // what the closed box shows: "MZ-700"
    QString text;       // the list's line: "MZ-700, MZ-800, MZ-1500: 1200 baud"
    int baudRate = 0;   // the rate the entry sets; 0 for Custom, which keeps the rate typed
    // Whether "Wav Out" writes the fast loader's signal: the loader's own file goes at the
    // family's stock rate, which the entry sets, and the program after it in the loader's
    // encoding.
    const Machine* turboMachine = nullptr;  // the machine the loader is made for; else stock
};

// The key and the texts of the entry for a rate edited by hand.
inline constexpr const char* kCustomMachineKey = "Custom";

// The families in the table's order, each with its machines and its baud rate; then, in the
// same order, the fast loader's entry of each family whose machines run it ("MZ-700, MZ-800,
// MZ-1500: fast loader"); Custom not among them.
std::vector<MachineEntry> machineEntries();

// The entry with `key`, or nullptr; Custom is none.
const MachineEntry* findMachineEntry(const std::vector<MachineEntry>& entries, const QString& key);

// A combo box whose closed face shows each entry's short text, and whose list is as wide as its
// longest line, wider than the box where need be.
class MachineBox : public QComboBox {
    Q_OBJECT

  public:
    explicit MachineBox(QWidget* parent);

    void addEntry(const MachineEntry& entry);
    // The index of the entry with `key`; -1 when there is none.
    int indexOfKey(const QString& key) const;
    QString keyAt(int index) const;

    void showPopup() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tonemak
