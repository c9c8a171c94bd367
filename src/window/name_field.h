#pragma once

#include <QLineEdit>

namespace tonemak {

// The header's Name field. An MZ name normally ends with a carriage return, and a tape header may
// hold other control characters; they are characters of the field's text like any other, so
// that a name read from a header is written back unchanged. A line edit keeps them in its text
// but shows each as a blank; this field marks each one with a small box so the user can see it
// and edit around it.
//
// The field shows the Name as the header's bytes read in Windows-1252, as HED_READ gives it;
// the machine shows the same bytes in its own character set, with lowercase letters at codes
// of their own. The field's tool tip, and its description for assistive technology, show the
// Name as the machine does.
class NameField : public QLineEdit {
    Q_OBJECT

  public:
    explicit NameField(QWidget* parent = nullptr);

    // The characters that are drawn as a mark: the C0 and C1 control characters and DEL.
    static bool isMarked(QChar character);

    // The Name as the machine shows it when it finds the program: up to its carriage return,
    // each code its character, a code without one as \xNN. The field's tool tip, when the field
    // holds a Name.
    static QString asTheMachineShowsIt(const QString& text);

    // Each character of the field as the machine shows its code; a control character is left
    // as it is, to be spelled out by its name, and any other code without a character is \xNN.
    static QString inTheMachinesCharacters(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int characterCentre(int index);
};

}  // namespace tonemak
