#include "window/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStringList>
#include <QStyleOptionFocusRect>

#include "window/name_field.h"
#include "window/picture_box.h"

namespace tonemak {

namespace {

const char* const kStatusLineProperty = "tonemakStatusLine";

bool isControlCharacter(QChar character) {
    return NameField::isMarked(character);
}

QString controlCharacterName(QChar character) {
    switch (character.unicode()) {
        case 0x09:
            return QStringLiteral("tab");
        case 0x0A:
            return QStringLiteral("line feed");
        case 0x0D:
            return QStringLiteral("carriage return");
        case 0x7F:
            return QStringLiteral("delete character");
        default:
            return QStringLiteral("control character ") + QString::number(character.unicode(), 16)
                                                              .toUpper()
                                                              .rightJustified(2, QLatin1Char('0'));
    }
}

QString blanks(qsizetype count) {
    return count == 1 ? QStringLiteral("1 blank") : QStringLiteral("%1 blanks").arg(count);
}

// The preview: an image, described by its accessible description.
class PictureAccessible : public QAccessibleWidget, public QAccessibleImageInterface {
  public:
    explicit PictureAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ImageInterface)
            return static_cast<QAccessibleImageInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString imageDescription() const override { return widget()->accessibleDescription(); }
    QSize imageSize() const override { return widget()->size(); }
    QPoint imagePosition() const override { return widget()->mapToGlobal(QPoint(0, 0)); }
};

// The status line: a status bar named by its text. QLabel announces each new text as a change
// of the name.
class StatusLineAccessible : public QAccessibleWidget {
  public:
    explicit StatusLineAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QLabel*>(object())->text();
        return QAccessibleWidget::text(kind);
    }
};

// The Name field: an editable text whose characters are read as visibleControlCharacters()
// gives them and whose whole text is described as spelledOut() gives it, each code as the
// machine shows it.
class NameFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit NameFieldAccessible(QLineEdit* field)
        : QAccessibleWidget(field, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !field()->isReadOnly();
        state.readOnly = field()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Value:
                return visibleControlCharacters(field()->text());
            case QAccessible::Description:
                if (widget()->accessibleDescription().isEmpty())
                    return spelledOut(NameField::inTheMachinesCharacters(field()->text()));
                return widget()->accessibleDescription();
            default:
                return QAccessibleWidget::text(kind);
        }
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !field()->hasSelectedText())
            return;
        *startOffset = static_cast<int>(field()->selectionStart());
        *endOffset = *startOffset + static_cast<int>(field()->selectionLength());
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            field()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return static_cast<int>(field()->cursorPosition()); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        return visibleControlCharacters(field()->text()).mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(field()->text().size()); }
    QRect characterRect(int /*offset*/) const override { return QRect(); }
    int offsetAtPoint(const QPoint& point) const override {
        return static_cast<int>(field()->cursorPositionAt(field()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int /*startIndex*/, int endIndex) override {
        field()->setCursorPosition(endIndex);
    }
    QString attributes(int /*offset*/, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

  private:
    QLineEdit* field() const { return static_cast<QLineEdit*>(object()); }
};

QAccessibleInterface* accessibleFactory(const QString& /*className*/, QObject* object) {
    if (auto* picture = qobject_cast<PictureBox*>(object))
        return new PictureAccessible(picture);
    if (auto* name = qobject_cast<NameField*>(object))
        return new NameFieldAccessible(name);
    if (auto* label = qobject_cast<QLabel*>(object);
        label != nullptr && label->property(kStatusLineProperty).toBool())
        return new StatusLineAccessible(label);
    return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

void markAsStatusLine(QWidget* label) {
    label->setProperty(kStatusLineProperty, true);
}

QString visibleControlCharacters(const QString& text) {
    QString visible = text;
    qsizetype end = visible.size();
    while (end > 0 && visible[end - 1] == QLatin1Char(' ')) visible[--end] = QChar(0x2423);
    for (QChar& character : visible) {
        const char16_t code = character.unicode();
        if (code < 0x20)
            character = QChar(static_cast<char16_t>(0x2400 + code));
        else if (code == 0x7F)
            character = QChar(0x2421);
        else if (code >= 0x80 && code <= 0x9F)
            character = QChar(0xFFFD);
    }
    return visible;
}

QString spelledOut(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("empty");
    QStringList parts;
    qsizetype i = 0;
    while (i < text.size()) {
        if (isControlCharacter(text[i])) {
            parts << controlCharacterName(text[i]);
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !isControlCharacter(text[end])) ++end;
        // A run of printable characters from i to end: its leading and trailing blanks are
        // counted; a run of blanks alone is counted once.
        qsizetype first = i;
        while (first < end && text[first] == QLatin1Char(' ')) ++first;
        qsizetype last = end;
        while (last > first && text[last - 1] == QLatin1Char(' ')) --last;
        if (first > i)
            parts << blanks(first - i);
        if (last > first)
            parts << text.mid(first, last - first);
        if (end > last)
            parts << blanks(end - last);
        i = end;
    }
    return parts.join(QStringLiteral(", "));
}

FocusFrameStyle::FocusFrameStyle() : QProxyStyle(QApplication::style()->name()) {}

void FocusFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control != CC_ScrollBar || !(option->state & State_HasFocus))
        return;
    // A frame in the highlight colour, two pixels inside the bar so that no style's own edge
    // covers it.
    painter->save();
    QPen pen(option->palette.color(QPalette::Highlight));
    pen.setWidth(2);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option->rect).adjusted(1, 1, -1, -1));
    painter->restore();
}

}  // namespace tonemak
