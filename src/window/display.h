#pragma once

// Whether the window can be shown at all. Without a display, Qt's platform plugin ends the
// program with an abort and a hint to reinstall it; the window program instead says in one line
// that there is no display, points to tonemak-cli, and exits with status 1.

#include <QByteArray>

namespace tonemak {

// The exit status of a start without a display.
inline constexpr int kNoDisplayStatus = 1;

// True when the environment or the command line names a window system to connect to: a platform
// chosen with QT_QPA_PLATFORM or Qt's -platform option, a Wayland display (WAYLAND_DISPLAY) or an
// X11 display (DISPLAY, or Qt's -display option). False means that Qt is certain to fail.
bool namesDisplay(int argc, const char* const* argv);

// The one line that a start without a display prints, ending with a line feed.
QByteArray noDisplayMessage();

// For its lifetime (the construction of the application object, which connects to the window
// system), a failure of the window system to start ends the program with kNoDisplayStatus and
// noDisplayMessage() rather than an abort. Qt's messages about its platform plugins are held
// meanwhile: they are dropped when the cause was that no display could be reached, which the one
// line already says, shown before it for any other cause, and handed on as usual at the end of
// the scope when the start succeeded. Other messages pass at once.
class WindowSystemStart {
  public:
    WindowSystemStart();
    ~WindowSystemStart();
    WindowSystemStart(const WindowSystemStart&) = delete;
    WindowSystemStart& operator=(const WindowSystemStart&) = delete;
};

}  // namespace tonemak
