// Shows the window with a file dropped on it, for screenshots and for looking at it by hand:
//   window_show [--font FAMILY] [--dark] [--expert] [--name TEXT] [--type BOX TEXT] [--tab N]
//   [--wav-out] [--play] [--machine N] [--open-machine] [--close-after MS] [--grab PNG]
//   [--grab-after MS] [FILE]
// --dark shows the window in a dark theme.
// --tab N presses Tab N times from the start-up focus once the window is up.
// --type puts the focus in a text box of the window (Text2, Text5, ...) and replaces its text,
// as a user typing there would, once the window is up; --wav-out clicks "Wav Out" and --play
// "Play" once the event loop runs; --close-after closes the window then.
// --machine N chooses the machine choice's entry N (0 first); --open-machine opens its list.
// --grab saves the screen where the window and an open list lie as PNG, once the window is up
// and has settled (--grab-after MS, 900 unless given), and ends the program: a screenshot
// without a window manager's frame.
// --font asks for FAMILY instead of the window's own faces, to see the captions fitted into a
// fallback. The window program itself takes only a file to load; this helper stages what a user
// would do after that.

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "window/caption_font.h"
#include "window/form1.h"
#include "window/machine_choice.h"

// A dark theme of the kind desktops offer, for screenshots of the window in one.
static QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    palette.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
    palette.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    palette.setColor(QPalette::Button, QColor(0x45, 0x45, 0x45));
    palette.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    palette.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x23, 0x23, 0x23));
    palette.setColor(QPalette::ToolTipText, QColor(0xEE, 0xEE, 0xEE));
    palette.setColor(QPalette::Light, QColor(0x5A, 0x5A, 0x5A));
    palette.setColor(QPalette::Mid, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return palette;
}

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    QStringList families = tonemak::captionFamilies();
    if (const qsizetype font = arguments.indexOf(QLatin1String("--font"));
        font >= 0 && font + 1 < arguments.size()) {
        families = QStringList{arguments[font + 1]};
        arguments.remove(font, 2);
    }
    if (const qsizetype dark = arguments.indexOf(QLatin1String("--dark")); dark >= 0) {
        QApplication::setPalette(darkPalette());
        arguments.remove(dark);
    }
    int grabAfter = 900;
    if (const qsizetype after = arguments.indexOf(QLatin1String("--grab-after"));
        after >= 0 && after + 1 < arguments.size()) {
        grabAfter = arguments[after + 1].toInt();
        arguments.remove(after, 2);
    }
    tonemak::Form1 form(families);
    form.show();
    QString name;
    bool hasName = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--expert")) {
            form.Check1->click();
        } else if (argument == QLatin1String("--play")) {
            QTimer::singleShot(0, &form, [&form] { form.Command3->click(); });
        } else if (argument == QLatin1String("--tab") && i + 1 < arguments.size()) {
            const int presses = arguments[++i].toInt();
            QTimer::singleShot(500, &form, [&form, presses] {
                form.activateWindow();
                // Without a window manager the window may not become active; the keys then go to
                // the window's own focus.
                for (int press = 0; press < presses; ++press) {
                    QWidget* focused = QApplication::focusWidget();
                    if (focused == nullptr)
                        focused = form.focusWidget();
                    QKeyEvent down(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                    QApplication::sendEvent(focused, &down);
                    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
                    QApplication::sendEvent(focused, &up);
                }
            });
        } else if (argument == QLatin1String("--machine") && i + 1 < arguments.size()) {
            form.Combo1->setCurrentIndex(arguments[++i].toInt());
        } else if (argument == QLatin1String("--open-machine")) {
            QTimer::singleShot(300, &form, [&form] { form.Combo1->showPopup(); });
        } else if (argument == QLatin1String("--grab") && i + 1 < arguments.size()) {
            const QString file = arguments[++i];
            QTimer::singleShot(grabAfter, &form, [&form, file] {
                // The window's client area and what opens over it (a list, a tool tip).
                QRect area = form.geometry();
                for (const QWidget* top : QApplication::topLevelWidgets())
                    if (top->isVisible())
                        area |= top->geometry();
                const QPixmap shot =
                    form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
                QApplication::exit(shot.save(file) ? 0 : 1);
            });
        } else if (argument == QLatin1String("--wav-out")) {
            QTimer::singleShot(0, &form, [&form] { form.Command1->click(); });
        } else if (argument == QLatin1String("--close-after") && i + 1 < arguments.size()) {
            QTimer::singleShot(arguments[++i].toInt(), &form, [&form] { form.close(); });
        } else if (argument == QLatin1String("--type") && i + 2 < arguments.size()) {
            const QString box = arguments[++i];
            const QString text = arguments[++i];
            QTimer::singleShot(500, &form, [&form, box, text] {
                if (auto* edit = form.findChild<QLineEdit*>(box)) {
                    form.activateWindow();
                    edit->setFocus();
                    edit->selectAll();
                    edit->insert(text);
                }
            });
        } else if (argument == QLatin1String("--name") && i + 1 < arguments.size()) {
            name = arguments[++i];
            hasName = true;
        } else {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath())});
            const QPoint centre = form.rect().center();
            QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&form, &enter);
            QDragMoveEvent move(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&form, &move);
            QDropEvent drop(QPointF(form.rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(&form, &drop);
        }
    }
    if (hasName)
        form.Text1[1]->setText(name.replace(QLatin1String("\\r"), QLatin1String("\r")));
    return QApplication::exec();
}
