#pragma once

// What the window tells assistive technology beyond Qt's defaults: the preview as an image, the
// status line as a status bar, the Name field's text with its control characters and its
// blanks in a form that can be read aloud; and a focus mark on the scroll bars, which the
// styles leave without one.

#include <QProxyStyle>
#include <QString>

class QWidget;

namespace tonemak {

// Registers the window's own accessible interfaces with Qt, once for the program.
void installAccessibleInterfaces();

// Marks `label` as a status line: a screen reader sees a status bar whose name is its text, and
// hears each change of it.
void markAsStatusLine(QWidget* label);

// The Name field's text as assistive technology reads it character by character: each control
// character as its control picture (a carriage return as U+240D), the blanks at the end as
// open boxes (U+2423); one character for one, so that offsets stay those of the field.
QString visibleControlCharacters(const QString& text);

// The same text spelled out in words, for reading as a whole: "GAME, carriage return,
// 11 blanks". Blanks between printable characters are spacing and stay as they are; those at
// either end of the text or beside a control character are counted.
QString spelledOut(const QString& text);

// A style that draws what the application's style draws, and a focus frame around a scroll bar
// that has the keyboard focus.
class FocusFrameStyle : public QProxyStyle {
    Q_OBJECT

  public:
    FocusFrameStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

}  // namespace tonemak
