#include "cli/convert_command.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "audio/play_signal.h"
#if TONEMAK_SOUND_CARD
#include "cli/play_module.h"
#endif
#include "cli/cli_host.h"
#include "cli/info_printer.h"
#include "cli/machine_notes.h"
#include "cli/program_input.h"
#include "cli/report.h"
#include "cli/turbo_command.h"
#include "cli/verify_command.h"
#include "common/error.h"
#include "fastloader/turbo_play.h"
#include "image/mzt_writer.h"
#include "image/tape_image.h"
#include "signal/tape_plan.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {

namespace {

// The stock signal's figures for --info: its tape time as the samples of the file that would be
// written give it, by the length arithmetic the writer itself uses. A tape image has no signal,
// nor has a program whose Size runs past its body.
SignalFigures stockSignalFigures(const Options& options, TapeState state,
                                 const HeaderFields& fields, const std::string& baud,
                                 const SignalOptions& signalOptions) {
    SignalFigures figures{baud, std::nullopt};
    if (options.mzt || headerWord(fields.Size) > bodyBytesLoaded(state))
        return figures;
    // The header as the writer sets it, on a copy of the state: --info changes nothing.
    HED_SET(fields, state.image);
    const std::int64_t samples =
        signalLength(state, pulseLengths(baud), signalOptions) - kWavHeaderBytes;
    figures.tapeSeconds = static_cast<double>(samples) / kSignalSampleRate;
    return figures;
}

// Plays a rendered signal to the default audio output.
int playSignal([[maybe_unused]] const Options& options, [[maybe_unused]] const PlaySignal& signal,
               CliHost& host) {
    host.endLine();
#if TONEMAK_SOUND_CARD
    return playThroughModule(signal, !options.quiet && ::isatty(STDERR_FILENO));
#else
    throw Error(ErrorCode::DeviceUnavailable, "built without the sound card");
#endif
}

}  // namespace

int convertProgramInput(const Options& options) {
    CliHost host(waveParametersOf(options),
                 !options.quiet && !options.info && ::isatty(STDERR_FILENO));
    std::optional<LoadedProgram> loaded = loadProgramInput(options, host);
    if (!loaded)
        return 1;
    TapeState& state = loaded->state;
    const HeaderFields& fields = loaded->fields;
    const std::string baud = signalBaud(options);

    const std::string output = !options.output.empty() ? options.output
                               : options.mzt           ? mztOutputPath(state)
                                                       : signalOutputPath(state, options.mti);
    const OutputTarget target =
        toStandardOutput(options) ? OutputTarget::standardOutput() : OutputTarget(output);
    // The fast loader's signal has figures of its own, which its --info tells.
    if (options.turbo && options.play)
        return playSignal(options,
                          renderTurboPlaySignal(state, fields, turboMachine(options), host), host);
    if (options.turbo) {
        if (options.verify)
            requireVerifiableOutput(target);
        return writeTurboSignal(options, state, fields, target, host);
    }
    SignalOptions signalOptions;
    signalOptions.copies = options.copies;
    if (options.info) {
        printProgramInfo(state, fields, target,
                         stockSignalFigures(options, state, fields, baud, signalOptions));
        return 0;
    }
    if (options.verify)
        requireVerifiableOutput(target);
    if (!options.mzt)
        warnOfUnreadBaudOnce(options, state, fields, baud, signalOptions);
    if (options.play)
        return playSignal(options, renderPlaySignal(state, fields, baud, host, signalOptions),
                          host);
    if (options.mzt) {
        writeMztFile(state, fields, target);
        reportWritten(options.quiet, target,
                      "tape image of " + std::to_string(state.ImageLength) + " bytes");
        return 0;
    }
    WavHeaderTemplate headerTemplate;
    writeWavFile(state, fields, baud, target, headerTemplate, host, signalOptions);
    host.endLine();
    const std::int64_t samples =
        signalLength(state, pulseLengths(baud), signalOptions) - kWavHeaderBytes;
    reportWritten(options.quiet, target,
                  tapeTimeText(samples, kSignalSampleRate) + " of tape at " + baud + " baud");
    if (options.verify)
        return verifyWrittenSignal(options, state, target);
    return 0;
}

}  // namespace tonemak
