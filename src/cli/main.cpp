// tonemak-cli: converts MZ program files the way a drop on the window and a click of "Wav Out"
// or "MZT Out" would, for batch use and scripts; decodes recordings back into tape images. The
// files of the program: options (the command line read), program_input (a program loaded and
// its header edited), convert_command (a program written as a signal or an image),
// tape_command (several programs joined into one recording), recording_command (a recording
// decoded), verify_command (a written signal read back), info_printer (--info), cli_host
// (progress and stop signals), report (what was written, and failures, told in one place).

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if TONEMAK_SOUND_CARD
#include "cli/play_module.h"
#endif
#include "cli/cli_host.h"
#include "cli/convert_command.h"
#include "cli/machine_notes.h"
#include "cli/options.h"
#include "cli/recording_command.h"
#include "cli/report.h"
#include "cli/tape_command.h"
#include "common/error.h"
#include "common/output_file.h"
#include "common/stop_request.h"
#include "loaders/input_kinds.h"

namespace tonemak {
namespace {

// An output that is written directly, not replaced: the standard output, a device or a pipe.
bool directOutput(const Options& options) {
    const std::string& path = options.tape.empty() ? options.output : options.tape;
    if (path == "-")
        return true;
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
           !S_ISDIR(info.st_mode);
}

// Signals and tape images are binary: like a compressor, the program does not pour them onto a
// terminal, where they would be noise at best and commands to the terminal at worst.
void refuseTerminalOutput(const Options& options) {
    const bool toOutput = (toStandardOutput(options) && !options.info) || options.tape == "-";
    if (toOutput && ::isatty(STDOUT_FILENO))
        throw Error(ErrorCode::InvalidPropertyValue,
                    "the standard output is a terminal, and what would be written to it is "
                    "binary; send it to a file or a pipe");
}

int run(const Options& options) {
    refuseTerminalOutput(options);
    if (!options.tape.empty())
        return writeJoinedTape(options);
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
        reportFailure(std::current_exception());
    }
    return 1;
}

// Each input on its own, as if it were the only one, going on after one fails; a stop signal
// ends the run. With several inputs, those that failed are named at the end.
int runEach(const Options& options) {
    if (const std::string note = defaultBaudNote(options); !note.empty())
        std::fprintf(stderr, "%s\n", note.c_str());
    if (!options.tape.empty())
        return runReported(options);
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        Options one = options;
        one.input = options.inputs[i];
        const bool several = options.inputs.size() > 1;
        if (several && options.info) {
            std::printf(i == 0 ? "input: %s\n" : "\ninput: %s\n", one.input.c_str());
            std::fflush(stdout);
        }
        const int status = runReported(one);
        if (status > 1)
            return status;
        if (status != 0)
            failed.push_back(one.input);
    }
    if (failed.empty())
        return 0;
    if (options.inputs.size() > 1) {
        std::string names;
        for (const std::string& name : failed) names += (names.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "tonemak-cli: %zu of %zu inputs failed: %s\n", failed.size(),
                     options.inputs.size(), names.c_str());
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
    const int status = tonemak::runEach(options);
#if TONEMAK_SOUND_CARD
    tonemak::endIfModuleOpenedSoundCard(status);
#endif
    return status;
}
