#include "window/display.h"

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace tonemak {

namespace {

bool isSetAndNotEmpty(const char* name) {
    return !qEnvironmentVariableIsEmpty(name);
}

bool environmentNamesDisplay() {
    return isSetAndNotEmpty("QT_QPA_PLATFORM") || isSetAndNotEmpty("WAYLAND_DISPLAY") ||
           isSetAndNotEmpty("DISPLAY");
}

// A message held during the start, with copies of what its context points to.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;

void handOn(const HeldMessage& held, QtMsgType type) {
    const QMessageLogContext context(held.file.constData(), held.line, held.function.constData(),
                                     held.category.constData());
    if (previousHandler != nullptr) {
        previousHandler(type, context, held.text);
    } else {
        const QByteArray line = qFormatLogMessage(type, context, held.text).toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    }
}

void writeLine(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

// The platform plugins' messages name what was tried, one line each; Qt's fatal message after
// them advises reinstalling, which is wrong when the display is all that is missing.
void onStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const QByteArray category(context.category != nullptr ? context.category : "");
    if (type != QtFatalMsg) {
        HeldMessage held{type,         QByteArray(context.file),
                         context.line, QByteArray(context.function),
                         category,     text};
        if (category.startsWith("qt.qpa."))
            heldMessages.push_back(std::move(held));
        else
            handOn(held, type);
        return;
    }
    bool unreachable = !environmentNamesDisplay();
    for (const HeldMessage& held : heldMessages)
        unreachable = unreachable ||
                      held.text.contains(QLatin1String("could not connect to display")) ||
                      held.text.contains(QLatin1String("Failed to create wl_display"));
    if (unreachable) {
        writeLine(noDisplayMessage());
    } else {
        // Another cause, such as a platform plugin that does not load: Qt's own words tell it.
        for (const HeldMessage& held : heldMessages) handOn(held, held.type);
        handOn({type, QByteArray(context.file), context.line, QByteArray(context.function),
                category, text},
               QtCriticalMsg);  // as a critical message, which does not abort
        writeLine(
            QByteArrayLiteral("tonemak: the window system did not start; tonemak-cli "
                              "works without one (tonemak-cli --help)\n"));
    }
    // The application object is half made: nothing of it may run on the way out.
    std::_Exit(kNoDisplayStatus);
}

}  // namespace

// Qt takes its own options with one dash or two, and a file name after "--" is none of them.
bool namesDisplay(int argc, const char* const* argv) {
    if (environmentNamesDisplay())
        return true;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        for (const std::string_view option : {"-platform", "--platform", "-display", "--display"})
            if (argument == option)
                return true;
    }
    return false;
}

QByteArray noDisplayMessage() {
    return QByteArrayLiteral(
        "tonemak: no X11 or Wayland display to show the window on; tonemak-cli converts, "
        "decodes and plays files without one (tonemak-cli --help)\n");
}

WindowSystemStart::WindowSystemStart() {
    heldMessages.clear();
    previousHandler = qInstallMessageHandler(onStartMessage);
}

WindowSystemStart::~WindowSystemStart() {
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& held : heldMessages) handOn(held, held.type);
    heldMessages.clear();
}

}  // namespace tonemak
