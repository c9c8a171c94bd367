#include "window/desktop.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstring>
#include <stdexcept>

#include "common/text.h"
#include "loaders/input_kinds.h"

// The resource lives in a static library: nothing would pull it into the program otherwise.
static void initIconResource() {
    Q_INIT_RESOURCE(tonemak_icons);
}

namespace tonemak {

void describeApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("tonemak"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TONEMAK_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tonemak"));
    QGuiApplication::setDesktopFileName(QStringLiteral(TONEMAK_APP_ID));
}

QIcon applicationIcon() {
    initIconResource();
    QIcon builtIn;
    for (const QFileInfo& file : QDir(QStringLiteral(":/icons")).entryInfoList(QDir::Files))
        builtIn.addFile(file.filePath());
    return QIcon::fromTheme(QStringLiteral(TONEMAK_APP_ID), builtIn);
}

// Everything after "--" is a file name, whatever it looks like.
bool asksForHelpOrVersion(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* const argument = argv[i];
        if (std::strcmp(argument, "--") == 0)
            return false;
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argument, option) == 0)
                return true;
        }
    }
    return false;
}

void declareOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QString::fromStdString(
        "Turns a Sharp MZ program into the cassette signal (WAV) or an MZ tape image.\n"
        "Drop a " +
        wordList(programExtensions(), "or") + " file on the window, or a " +
        wordList(recordingExtensions(), "or") + " recording of a tape, or name it here."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QString::fromStdString("the " + wordList(inputExtensions(), "or") +
                               " file to load, as if it were dropped on the window"),
        QStringLiteral("[FILE]"));
}

std::optional<QString> fileToOpen(const QCommandLineParser& parser) {
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return std::nullopt;
    if (files.size() > 1)
        throw std::invalid_argument("give one file at most");
    if (files.front().isEmpty())
        throw std::invalid_argument("the file name is empty");
    return QDir::toNativeSeparators(QFileInfo(files.front()).absoluteFilePath());
}

}  // namespace tonemak
