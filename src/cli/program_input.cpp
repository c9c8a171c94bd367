#include "cli/program_input.h"

#include <cstdio>
#include <cstring>

#include "common/error.h"
#include "common/text.h"
#include "loaders/file_loader.h"
#include "loaders/input_kinds.h"
#include "machines/mz_characters.h"
#include "signal/baud_rate.h"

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
    if (options.mzName)
        fields.Name = mzNameField(*options.mzName);
    if (options.size)
        fields.Size = *options.size;
    if (options.loadAdr)
        fields.LoadAdr = *options.loadAdr;
    if (options.execAdr)
        fields.ExecAdr = *options.execAdr;
}

}  // namespace

std::optional<LoadedProgram> loadProgramInput(const Options& options, Host& host) {
    if (!isLoadableFile(options.input)) {
        std::fprintf(stderr, "tonemak-cli: error: %s is not a %s file, nor a %s recording\n",
                     options.input.c_str(), wordList(programExtensions(), "or").c_str(),
                     wordList(recordingExtensions(), "or").c_str());
        // Phones record AAC in MP4, which the sound file library does not read: say how to make
        // a recording of it that it reads.
        const std::string lower = asciiLower(options.input);
        for (const char* extension : {".m4a", ".aac", ".mp4", ".wma"}) {
            if (lower.ends_with(extension)) {
                std::fprintf(
                    stderr,
                    "tonemak-cli: convert it to WAV or FLAC first, for example with "
                    "ffmpeg -i %s %s.wav\n",
                    options.input.c_str(),
                    options.input.substr(0, options.input.size() - std::strlen(extension)).c_str());
                break;
            }
        }
        return std::nullopt;
    }
    std::optional<LoadResult> loaded = loadFile(options.input, TapeState(), host);
    if (!loaded)
        return std::nullopt;  // refused above: no file of a kind that loads
    // A damaged HEX file loads as written, as in the window, but not silently.
    for (const BadHexRecord& bad : loaded->badRecords) {
        std::fprintf(stderr, "tonemak-cli: warning: %s, line %lld: %s (loaded as written)\n",
                     options.input.c_str(), static_cast<long long>(bad.line), bad.problem.c_str());
    }
    LoadedProgram program{std::move(loaded->state), std::move(loaded->fields)};
    applyFieldOptions(options, program.fields);
    return program;
}

WaveParameters waveParametersOf(const Options& options) {
    WaveParameters parameters;
    parameters.shape = options.shape == "square" ? WaveShape::Square : WaveShape::Sin;
    parameters.volume = options.volume;
    parameters.cutLevel = options.cut;
    return parameters;
}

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

}  // namespace tonemak
