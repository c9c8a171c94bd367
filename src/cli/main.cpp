// tonemak-cli: converts one MZ program file the way a drop on the window and a click of
// "Wav Out" or "MZT Out" would, for batch use and scripts; decodes recordings back into tape
// images. The rooms of the program: options (the command line read), convert_command (a
// program written as a signal or an image), recording_command (a recording decoded),
// verify_command (a written signal read back), info_printer (--info), cli_host (progress and
// stop signals); failures are reported here, in one place.

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#if TONEMAK_SOUND_CARD
#include "cli/play_module.h"
#endif
#include "cli/cli_host.h"
#include "cli/convert_command.h"
#include "cli/options.h"
#include "cli/recording_command.h"
#include "common/error.h"
#include "common/output_file.h"
#include "common/stop_request.h"
#include "loaders/input_kinds.h"

namespace tonemak {
namespace {

// An output that is written directly, not replaced: the standard output, a device or a pipe.
bool directOutput(const Options& options) {
    if (toStandardOutput(options))
        return true;
    struct stat info {};
    return !options.output.empty() && ::stat(options.output.c_str(), &info) == 0 &&
           !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

int run(const Options& options) {
    if (isRecordingFile(options.input)) {
        CliHost host(WaveParameters{}, !options.quiet && !options.info && ::isatty(STDERR_FILENO));
        return decodeRecordingInput(options, host);
    }
    return convertProgramInput(options);
}

// Runs the command and reports its failure, in the one place; the exit status.
int runReported(const Options& options) {
    try {
        return run(options);
    } catch (const Interrupted&) {
        const int signalNumber = stopSignal() != 0 ? stopSignal() : SIGINT;
        std::fprintf(stderr, "tonemak-cli: stopped by signal %d (%s); %s\n", signalNumber,
                     strsignal(signalNumber),
                     directOutput(options) ? "the output is incomplete" : "nothing was changed");
        return 128 + signalNumber;
    } catch (const OutputClosed&) {
        return 0;  // whoever reads the standard output wanted no more
    } catch (...) {
        try {
            const Error e = errorFromException(std::current_exception());
            std::fprintf(stderr, "tonemak-cli: error %d: %s\n", e.number(), e.what());
        } catch (...) {
            // No memory left to describe the failure.
            std::fputs("tonemak-cli: error 7: Out of memory\n", stderr);
        }
    }
    return 1;
}

}  // namespace
}  // namespace tonemak

int main(int argc, char** argv) {
    tonemak::Options options;
    if (const std::optional<int> status = tonemak::parseCommandLine(argc, argv, options))
        return *status;
    tonemak::installSignalHandlers();
    const int status = tonemak::runReported(options);
#if TONEMAK_SOUND_CARD
    tonemak::endIfModuleOpenedSoundCard(status);
#endif
    return status;
}
