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
#include "cli/verify_command.h"
#include "common/error.h"
#include "common/text.h"
#include "image/mzt_writer.h"
#include "image/tape_image.h"
#include "loaders/file_loader.h"
#include "signal/baud_rate.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {
namespace {

// "\r" in a --name argument stands for a carriage return.
std::string unescapeName(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'r') {
            out.push_back('\r');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void applyFieldOptions(const Options& options, HeaderFields& fields) {
    if (options.type)
        fields.Type = *options.type;
    if (options.name)
        fields.Name = unescapeName(*options.name);
    if (options.size)
        fields.Size = *options.size;
    if (options.loadAdr)
        fields.LoadAdr = *options.loadAdr;
    if (options.execAdr)
        fields.ExecAdr = *options.execAdr;
}

// The baud rate text to write at, snapped with --high-compress.
std::string signalBaud(const Options& options) {
    std::string baud = requestedBaud(options);
    if (!options.highCompress)
        return baud;
    try {
        return highCompressBaudText(baud);
    } catch (const Error& error) {
        if (!error.detail().empty())
            throw;
        throw Error(error.code(), "the baud rate \"" + baud + "\" with --high-compress");
    }
}

}  // namespace

int convertProgramInput(const Options& options) {
    if (!isLoadableFile(options.input)) {
        std::fprintf(stderr, "tonemak-cli: error: %s is not a %s file, nor a %s recording\n",
                     options.input.c_str(), wordList(programExtensions(), "or").c_str(),
                     wordList(recordingExtensions(), "or").c_str());
        return 1;
    }
    WaveParameters parameters;
    parameters.shape = options.shape == "square" ? WaveShape::Square : WaveShape::Sin;
    parameters.volume = options.volume;
    parameters.cutLevel = options.cut;
    CliHost host(parameters, !options.quiet && !options.info && ::isatty(STDERR_FILENO));

    std::optional<LoadResult> loaded = loadFile(options.input, TapeState(), host);
    if (!loaded)
        return 1;  // refused above: no file of a kind that loads
    TapeState state = std::move(loaded->state);
    HeaderFields fields = std::move(loaded->fields);
    // A damaged HEX file loads as written, as in the window, but not silently.
    for (const BadHexRecord& bad : loaded->badRecords) {
        std::fprintf(stderr, "tonemak-cli: warning: %s, line %lld: %s (loaded as written)\n",
                     options.input.c_str(), static_cast<long long>(bad.line), bad.problem.c_str());
    }
    applyFieldOptions(options, fields);
    const std::string baud = signalBaud(options);

    const std::string output = !options.output.empty() ? options.output
                               : options.mzt           ? mztOutputPath(state)
                                                       : signalOutputPath(state, options.mti);
    const OutputTarget target =
        toStandardOutput(options) ? OutputTarget::standardOutput() : OutputTarget(output);
    if (options.info) {
        printProgramInfo(state, fields, target, baud);
        return 0;
    }
    if (options.verify)
        requireVerifiableOutput(options, target);
    if (options.play) {
        SignalOptions signalOptions;
        signalOptions.copies = options.copies;
        const PlaySignal signal = renderPlaySignal(state, fields, baud, host, signalOptions);
        host.endLine();
#if TONEMAK_SOUND_CARD
        return playThroughModule(signal, !options.quiet && ::isatty(STDERR_FILENO));
#else
        throw Error(ErrorCode::DeviceUnavailable, "built without the sound card");
#endif
    }
    if (options.mzt) {
        writeMztFile(state, fields, target);
    } else {
        WavHeaderTemplate headerTemplate;
        SignalOptions signalOptions;
        signalOptions.copies = options.copies;
        writeWavFile(state, fields, baud, target, headerTemplate, host, signalOptions);
        host.endLine();
        if (options.verify)
            return verifyWrittenSignal(options, state, target);
    }
    host.endLine();
    return 0;
}

}  // namespace tonemak
