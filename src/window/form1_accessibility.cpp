#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "window/accessibility.h"
#include "window/form1.h"
#include "window/machine_choice.h"
#include "window/path_label.h"
#include "window/picture_box.h"

namespace tonemak {

// Names and descriptions for assistive technology, the labels as the buddies of the fields they
// caption, Enter as well as Space for the buttons, and a visible focus on the scroll bars.
void Form1::setUpAccessibility() {
    installAccessibleInterfaces();
    const char* const headerNames[] = {"Type", "Name", "Size", "LoadAdr", "ExecAdr"};
    // The Name field describes its own text, spelled out.
    const char* const headerDescriptions[] = {
        "The file type: two hexadecimal digits", nullptr,
        "The size of the program body in bytes: four hexadecimal digits",
        "The address the program is loaded at: four hexadecimal digits",
        "The address the program starts at: four hexadecimal digits"};
    for (std::size_t i = 0; i < Text1.size(); ++i) {
        Text1[i]->setAccessibleName(QLatin1String(headerNames[i]));
        if (headerDescriptions[i] != nullptr)
            Text1[i]->setAccessibleDescription(QLatin1String(headerDescriptions[i]));
        Label1[i]->setBuddy(Text1[i]);
    }

    const struct {
        PanelBox box;
        QLabel* label;
        QScrollBar* bar;
        const char* name;
    } panel[] = {{PanelBox::CutLevel, Label4[1], HScroll2, "Cut level"},
                 {PanelBox::Volume, Label4[0], HScroll1, "Volume"},
                 {PanelBox::PulseWidth, Label4[2], nullptr, "Short pulse width"},
                 {PanelBox::BaudRate, Label4[3], nullptr, "Baud rate"}};
    auto* focusStyle = new FocusFrameStyle;
    focusStyle->setParent(this);
    for (const auto& each : panel) {
        QLineEdit* const box = panelBox(each.box);
        box->setAccessibleName(QLatin1String(each.name));
        box->setAccessibleDescription(restingDescription(each.box));
        each.label->setBuddy(box);
        if (each.bar != nullptr) {
            each.bar->setAccessibleName(QLatin1String(each.name));
            each.bar->setAccessibleDescription(restingDescription(each.box));
            each.bar->setStyle(focusStyle);
        }
    }

    Command1->setAccessibleDescription(
        QStringLiteral("Writes the cassette signal beside the loaded file, as .wav or in MTI mode "
                       "as .mti"));
    Command2->setAccessibleDescription(
        QStringLiteral("Writes the tape image beside the loaded file, as .mzt"));
    Command3->setAccessibleDescription(
        QStringLiteral("Plays the cassette signal through the sound card; Stop ends it"));
    for (QPushButton* button : {Command1, Command2, Command3}) button->setAutoDefault(true);
    Combo1->setAccessibleName(QStringLiteral("Machine"));
    Combo1->setAccessibleDescription(
        QStringLiteral("The machine the signal is for: sets the baud rate its ROM reads"));
    Combo1->view()->setAccessibleName(QStringLiteral("Machines"));
    Label7->setBuddy(Combo1);
    Check1->setAccessibleDescription(QStringLiteral("Shows the wave parameter panel"));
    Check2->setAccessibleDescription(
        QStringLiteral("Writes the cassette signal under the .mti name"));
    Check3->setAccessibleDescription(QStringLiteral(
        "Sets the baud rate to one at which a short pulse lasts a whole number of samples"));

    Label2->setAccessibleDescription(QStringLiteral("The file loaded"));
    markAsStatusLine(Label3);
    Label3->setAccessibleDescription(QStringLiteral("Status"));
    Picture1->setAccessibleName(QStringLiteral("Waveform preview"));
    Picture1->setAccessibleDescription(
        QStringLiteral("One pulse of the chosen wave shape at the present volume and cut level, "
                       "over its axis"));
}

}  // namespace tonemak
