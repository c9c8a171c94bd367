#include "window/name_field.h"

#include <QPainter>
#include <cstdio>
#include <optional>
#include <string>

#include "common/text.h"
#include "machines/mz_characters.h"
#include "window/qt_text.h"

namespace tonemak {

NameField::NameField(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        setToolTip(text.isEmpty() ? QString() : asTheMachineShowsIt(text));
    });
}

QString NameField::asTheMachineShowsIt(const QString& text) {
    return fromUtf8(mzNameFieldForDisplay(toUtf8(text), MzNameExtent::UpToReturn));
}

QString NameField::inTheMachinesCharacters(const QString& text) {
    QString shown;
    for (const QChar character : text) {
        const std::string bytes = utf8ToCp1252(toUtf8(QString(character)));
        const auto code = static_cast<std::uint8_t>(bytes.empty() ? 0 : bytes[0]);
        if (const std::optional<char32_t> machine = mzCharacter(code)) {
            const char32_t one[] = {*machine};
            shown += QString::fromUcs4(one, 1);
        } else if (code < 0x20) {
            shown += character;  // spelled out by its name: "carriage return"
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(code));
            shown += QLatin1String(escaped);
        }
    }
    return shown;
}

bool NameField::isMarked(QChar character) {
    const char16_t code = character.unicode();
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// The line edit lays its text out privately; the only public handle on it is the cursor position
// nearest to a point. That position steps from `index` to `index + 1` at the middle of the
// character `index`, so a search over x finds the character's centre, wherever the text has been
// scrolled to. Returns -1 when that centre is out of view.
int NameField::characterCentre(int index) {
    const int y = height() / 2;
    int low = 0;
    int high = width();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (cursorPositionAt(QPoint(middle, y)) > index)
            high = middle;
        else
            low = middle + 1;
    }
    return low > 0 && low < width() ? low : -1;
}

void NameField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    const QString content = text();
    bool any = false;
    for (const QChar character : content) any = any || isMarked(character);
    if (!any || echoMode() != QLineEdit::Normal)
        return;

    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int cellWidth = std::max(2, metrics.horizontalAdvance(QLatin1Char(' ')) - 1);
    const int boxHeight = std::max(3, metrics.xHeight());
    const int baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    const QRect inside = contentsRect();
    painter.setClipRect(inside);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Highlight));
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (!isMarked(content[i]))
            continue;
        const int centre = characterCentre(static_cast<int>(i));
        if (centre < 0)
            continue;
        painter.drawRect(QRect(centre - cellWidth / 2, baseline - boxHeight, cellWidth, boxHeight));
    }
}

}  // namespace tonemak
