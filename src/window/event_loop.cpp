#include "window/event_loop.h"

#include <QByteArray>
#include <QtGlobal>

namespace tonemak {

void chooseEventLoop() {
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArray("1"));
}

}  // namespace tonemak
