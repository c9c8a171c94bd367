// tonemak: the window program. Everything happens in the window's event handlers; closing the
// window ends the program. A file named on the command line is loaded as a drop of it would be,
// once the window is up. Without a display it says so and exits with status 1 (display.h).

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "audio/sound_card_player.h"
#include "common/text.h"
#include "loaders/input_kinds.h"
#include "window/desktop.h"
#include "window/display.h"
#include "window/event_loop.h"
#include "window/form1.h"

int main(int argc, char* argv[]) {
    tonemak::describeApplication();
    // --help and --version answer on standard output without a window system, as on a
    // terminal with no display; their parser exits the program.
    if (tonemak::asksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCommandLineParser parser;
        tonemak::declareOptions(parser);
        parser.process(core);
        return 0;
    }

    if (!tonemak::namesDisplay(argc, argv)) {
        std::fputs(tonemak::noDisplayMessage().constData(), stderr);
        return tonemak::kNoDisplayStatus;
    }
    tonemak::chooseEventLoop();
    std::optional<tonemak::WindowSystemStart> start(std::in_place);
    QApplication application(argc, argv);
    start.reset();
    QCommandLineParser parser;
    tonemak::declareOptions(parser);
    parser.process(application);
    std::optional<QString> file;
    try {
        file = tonemak::fileToOpen(parser);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "tonemak: %s\n", error.what());
        return 1;
    }

    int status = 0;
    {
        tonemak::Form1 form;
        form.show();
        // The pointer cannot show that a file named here is refused, so the refusal is told.
        if (file) {
            QTimer::singleShot(0, &form, [&form, path = *file] {
                if (!form.openFile(path))
                    std::fprintf(stderr,
                                 "tonemak: %s: not a file that Tonemak loads (%s); nothing "
                                 "loaded\n",
                                 qPrintable(path),
                                 tonemak::wordList(tonemak::inputExtensions(), "or").c_str());
            });
        }
        status = QApplication::exec();
    }
    tonemak::endIfSoundCardOpened(status);
    return status;
}
