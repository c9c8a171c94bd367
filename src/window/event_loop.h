#pragma once

namespace tonemak {

// Chooses Qt's own event loop over the GLib one, unless the environment already says which
// (QT_NO_GLIB). A write processes the pending events before every body byte, and with nothing
// pending Qt's own loop takes well under half the time of the GLib one for that (about 0.3
// against 0.7 microseconds a call); the same events are processed either way, and nothing in the
// program needs GLib's loop. Must be called before the application object is made.
void chooseEventLoop();

}  // namespace tonemak
