#pragma once

#include <QLineEdit>

namespace tonemak {

// The header's Name field. An MZ name normally ends with a carriage return, and a tape header may
// hold other control characters; they are characters of the field's text like any other, so
// that a name read from a header is written back unchanged. A line edit keeps them in its text
// but shows each as a blank; this field marks each one with a small box so the user can see it
// and edit around it.
class NameField : public QLineEdit {
    Q_OBJECT

  public:
    using QLineEdit::QLineEdit;

    // The characters that are drawn as a mark: the C0 and C1 control characters and DEL.
    static bool isMarked(QChar character);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int characterCentre(int index);
};

}  // namespace tonemak
