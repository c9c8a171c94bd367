#pragma once

// The window program's place on the desktop: the names by which the desktop knows it, its icon,
// and its command line.

#include <QIcon>
#include <QString>
#include <QStringList>
#include <optional>

class QCommandLineParser;

namespace tonemak {

// Gives the application its name, version and desktop entry ("org.tonemak.Tonemak.desktop"),
// so that task bars and docks show it under its entry's name and icon. Safe to call before the
// application object exists.
void describeApplication();

// The program's icon: the installed icon theme's, or the copy built into the program.
QIcon applicationIcon();

// True when the arguments ask only for the help text or the version, which are answered
// without a window system.
bool asksForHelpOrVersion(int argc, const char* const* argv);

// Declares the window program's options on `parser`: --help, --version and one FILE.
void declareOptions(QCommandLineParser& parser);

// The file named on a parsed command line, made absolute against the working folder; none when
// no file is named. Throws std::invalid_argument with a message for the user when more than
// one file, or an empty name, is given.
std::optional<QString> fileToOpen(const QCommandLineParser& parser);

}  // namespace tonemak
