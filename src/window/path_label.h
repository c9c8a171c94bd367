#pragma once

#include <QLabel>

namespace tonemak {

// The path line: a label whose text is the whole path of the file loaded, drawn with its middle
// left out when it is too long for the line (so that both the folder it begins with and the
// file name stay in view). Its tool tip and its accessible name are always the whole path.
class PathLabel : public QLabel {
    Q_OBJECT

  public:
    explicit PathLabel(QWidget* parent = nullptr);

    // The text as drawn: the whole text, or the text elided in the middle to the line's width.
    QString shownText() const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tonemak
