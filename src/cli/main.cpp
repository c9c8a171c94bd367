// tonemak-cli: converts one MZ program file the way a drop on the window and a click of
// "Wav Out" or "MZT Out" would, for batch use and scripts.

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "audio/play_signal.h"
#if TONEMAK_SOUND_CARD
#include "cli/play_module.h"
#endif
#include "cli/progress_line.h"
#include "common/error.h"
#include "common/host.h"
#include "common/numeric.h"
#include "common/output_file.h"
#include "common/stop_request.h"
#include "common/text.h"
#include "decoder/recording.h"
#include "decoder/verify.h"
#include "image/mzt_writer.h"
#include "image/tape_image.h"
#include "loaders/dropped_file_loader.h"
#include "signal/baud_rate.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {
namespace {

void onStopSignal(int signalNumber) {
    requestStop(signalNumber);
}

// Ctrl-C, a terminal that hangs up and a polite kill stop the run in order: the handler does not
// restart the system call it interrupts, so that a write blocked on a pipe ends too, and the
// output is cleaned up before the program exits. A file grown past its limit is an ordinary
// write error, and a reader of the standard output that has gone is a reason to stop, not to die.
void installSignalHandlers() {
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signalNumber, &stop, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signalNumber : {SIGXFSZ, SIGPIPE}) ::sigaction(signalNumber, &ignore, nullptr);
}

// The baud rate each machine family's monitor or IPL reads (see the README's machine table).
const std::map<std::string, std::string>& machineBaudRates() {
    static const std::map<std::string, std::string> rates{
        {"mz80k", "1200"},  {"mz80a", "1200"}, {"mz700", "1200"},  {"mz800", "1200"},
        {"mz1500", "1200"}, {"mz80b", "2000"}, {"mz2000", "2000"}, {"mz2500", "2000"},
    };
    return rates;
}

// Shows the writer's status texts as one progress line on standard error, and turns a stop
// signal into an orderly stop at the next event point.
class CliHost : public SignalHost {
  public:
    CliHost(WaveParameters parameters, bool showProgress)
        : parameters_(std::move(parameters)), progress_(showProgress, 60) {}

    // The body's progress text comes before every byte and changes about once in 640 of them.
    void showStatus(const std::string& text) override {
        if (text == lastText_)
            return;
        lastText_ = text;
        static const std::string kBody = "Data body preparation = ";
        if (text.rfind(kBody, 0) != 0) {
            progress_.show(text);
            return;
        }
        const double percent = std::atof(text.c_str() + kBody.size());
        const int filled = static_cast<int>(percent / 100.0 * ProgressLine::kBarCells + 0.5);
        progress_.show("Data body " + ProgressLine::bar(filled) + " " + text.substr(kBody.size()));
    }

    void processEvents() override { throwIfStopRequested(); }

    const WaveParameters& waveParameters() override { return parameters_; }

    void endLine() { progress_.end(); }

  private:
    WaveParameters parameters_;
    ProgressLine progress_;
    std::string lastText_;
};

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

// The Name as one line of text: control characters as \r or \xNN.
std::string printableName(const std::string& name) {
    std::string out;
    char buffer[8];
    for (char32_t cp : decodeUtf8(name)) {
        if (cp == U'\r') {
            out += "\\r";
        } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(cp));
            out += buffer;
        } else if (cp == U'\\') {
            out += "\\\\";
        } else {
            out += encodeUtf8(std::u32string(1, cp));
        }
    }
    return out;
}

// The fields are all that --info gives: a standard output that refuses them (a full disk, say)
// is a failure, not a success.
void flushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw fileError(errno != 0 ? errno : EIO, "standard output", false);
}

struct Options {
    std::string input;
    std::string output;
    bool mzt = false;
    bool mti = false;
    std::string baud = "2000";
    std::string shape = "sin";
    std::string volume = "100";
    std::string cut = "100";
    bool highCompress = false;
    std::optional<std::string> type, name, size, loadAdr, execAdr;
    bool info = false;
    bool quiet = false;
    std::string machine;
    bool copies = false;
    bool play = false;
    bool verify = false;
};

bool toStandardOutput(const Options& options) {
    return options.output == "-";
}

// A warning for --info when the header's Size and the body loaded disagree, or nothing.
std::string sizeWarning(const HeaderFields& fields, std::int64_t bodyBytes) {
    const std::int64_t size = headerWord(fields.Size);
    if (size == bodyBytes)
        return {};
    const std::string figures = "the header's Size " + hexFixed(size, 4) + " is " +
                                (size > bodyBytes ? "more" : "less") + " than the " +
                                std::to_string(bodyBytes) + " body bytes loaded";
    if (size > bodyBytes)
        return figures + "; no signal can be written";
    return figures + "; the signal sends the first " + std::to_string(size);
}

// An output that is written directly, not replaced: the standard output, a device or a pipe.
bool directOutput(const Options& options) {
    if (toStandardOutput(options))
        return true;
    struct stat info {};
    return !options.output.empty() && ::stat(options.output.c_str(), &info) == 0 &&
           !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// The input's path less its extension, for the names of what is made of a recording.
std::string recordingBase(const std::string& path) {
    return path.substr(0, path.size() - (asciiLower(path).ends_with(".flac") ? 5 : 4));
}

// Where the programs of a recording go: GAME.mzt for one, GAME-1.mzt, GAME-2.mzt, ... for
// several in tape order (a program that could not be read keeps its number, so that the names
// stay put when it is recorded again); -o names the one, or gives its name less ".mzt" to the
// several.
std::vector<OutputTarget> programTargets(const Options& options, std::size_t count) {
    if (toStandardOutput(options)) {
        if (count > 1)
            throw Error(ErrorCode::InvalidPropertyValue,
                        std::to_string(count) + " programs cannot all go to the standard output");
        return {OutputTarget::standardOutput()};
    }
    std::string base = recordingBase(options.input);
    if (!options.output.empty()) {
        if (count == 1)
            return {OutputTarget(options.output)};
        base = options.output;
        if (asciiLower(base).ends_with(".mzt"))
            base.resize(base.size() - 4);
    }
    if (count == 1)
        return {OutputTarget(base + ".mzt")};
    std::vector<OutputTarget> targets;
    for (std::size_t i = 1; i <= count; ++i)
        targets.emplace_back(base + "-" + std::to_string(i) + ".mzt");
    return targets;
}

void printRecordingReport(const Options& options, const RecordingReport& report) {
    std::printf("recording: %s\n", options.input.c_str());
    std::printf("sample-rate: %.0f\n", report.sampleRate);
    std::printf("channels: %d (read: %d)\n", report.channels, report.channelUsed + 1);
    std::printf("seconds: %.2f\n", report.seconds);
    std::printf("programs: %zu (readable: %zu)\n", report.programs.size(),
                report.readablePrograms());
    for (std::size_t i = 0; i < report.programs.size(); ++i) {
        const DecodedProgram& program = report.programs[i];
        if (report.channels > 1)
            std::printf("program %zu (channel %d): %s", i + 1, program.channel + 1,
                        programReport(program).c_str());
        else
            std::printf("program %zu: %s", i + 1, programReport(program).c_str());
    }
    if (report.readablePrograms() == 0)
        std::printf("got as far as: %s\n", report.progressText.c_str());
    flushStandardOutput();
}

// A ".wav" or ".flac" input: the recording decoded, each readable program written as an ".mzt"
// byte for byte as it came off the tape. Programs that could not be read are named on the
// standard error and make the exit status 1, after the others have been written.
int decodeRecordingInput(const Options& options, CliHost& host) {
    const RecordingReport report = decodeRecordingFile(options.input, &host);
    host.endLine();
    if (options.info) {
        printRecordingReport(options, report);
        return 0;
    }
    requireReadableProgram(report, options.input);
    const std::vector<OutputTarget> targets = programTargets(options, report.programs.size());
    const std::optional<FileIdentity> input = identityOf(options.input);
    int status = 0;
    for (std::size_t i = 0; i < report.programs.size(); ++i) {
        const DecodedProgram& program = report.programs[i];
        if (!program.ok()) {
            status = 1;
            std::fprintf(stderr, "tonemak-cli: program %zu of %s could not be read: %s", i + 1,
                         options.input.c_str(), programReport(program).c_str());
            continue;
        }
        const std::vector<std::uint8_t>& image = program.image;
        writeOutputFile(targets[i], input, [&image](ByteSink& sink) { sink.writeAt(0, image); });
        if (!options.quiet && !targets[i].toStandardOutput)
            std::fprintf(stderr, "%s: %s\n", targets[i].path.c_str(),
                         programSummary(program).c_str());
    }
    return status;
}

// --verify: the file just written decoded again, with the machine's sampling instants when one
// is named, and compared with the header and body it was written from.
int verifyWrittenSignal(const Options& options, const TapeState& state,
                        const OutputTarget& target) {
    const std::int64_t body = bodyBlockLength(state);
    const auto& bytes = state.image.bytes();
    const std::span<const std::uint8_t> image(bytes.data(), static_cast<std::size_t>(128 + body));
    const std::vector<double> delays = monitorSampleDelays(options.machine);
    const std::string problem = verifyRecording(target.path, image, delays, nullptr);
    if (!problem.empty()) {
        std::fprintf(stderr, "tonemak-cli: verify: %s: %s\n", target.path.c_str(), problem.c_str());
        return 1;
    }
    std::string how = "as the decoder reads";
    if (!delays.empty()) {
        how = "sampled";
        for (std::size_t i = 0; i < delays.size(); ++i)
            how += (i == 0 ? " " : " and ") + formatFixed(delays[i], 0);
        how += " us after each rising edge, as " + options.machine + " does";
    }
    std::printf("verified: %s gives back its header and body, read %s\n", target.path.c_str(),
                how.c_str());
    flushStandardOutput();
    return 0;
}

int run(const Options& options) {
    if (isRecordingFile(options.input)) {
        CliHost host(WaveParameters{}, !options.quiet && !options.info && ::isatty(STDERR_FILENO));
        return decodeRecordingInput(options, host);
    }
    if (!isLoadableFile(options.input)) {
        std::fprintf(stderr,
                     "tonemak-cli: error: %s is not a .mzt, .mzf, .m12, .dat or .hex file, nor a "
                     ".wav or .flac recording\n",
                     options.input.c_str());
        return 1;
    }
    WaveParameters parameters;
    parameters.shape = options.shape == "square" ? WaveShape::Square : WaveShape::Sin;
    parameters.volume = options.volume;
    parameters.cutLevel = options.cut;
    CliHost host(parameters, !options.quiet && !options.info && ::isatty(STDERR_FILENO));

    std::optional<LoadResult> loaded = loadDroppedFile(options.input, TapeState(), host);
    if (!loaded)
        return 1;  // refused above: no file of a kind that loads
    TapeState state = std::move(loaded->state);
    HeaderFields fields = std::move(loaded->fields);
    // A damaged HEX file loads as written, as in the window, but not silently.
    for (const BadHexRecord& bad : loaded->badRecords) {
        std::fprintf(stderr, "tonemak-cli: warning: %s, line %lld: %s (loaded as written)\n",
                     options.input.c_str(), static_cast<long long>(bad.line), bad.problem.c_str());
    }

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

    std::string baud =
        options.machine.empty() ? options.baud : machineBaudRates().at(options.machine);
    if (options.highCompress) {
        try {
            baud = highCompressBaudText(baud);
        } catch (const Error& error) {
            if (!error.detail().empty())
                throw;
            throw Error(error.code(), "the baud rate \"" + baud + "\" with --high-compress");
        }
    }

    const std::string output = !options.output.empty() ? options.output
                               : options.mzt           ? mztOutputPath(state)
                                                       : signalOutputPath(state, options.mti);
    const OutputTarget target =
        toStandardOutput(options) ? OutputTarget::standardOutput() : OutputTarget(output);
    if (options.info) {
        const std::int64_t bodyBytes = bodyBytesLoaded(state);
        std::printf("type: %s\n", fields.Type.c_str());
        std::printf("name: %s\n", printableName(fields.Name).c_str());
        std::printf("size: %s\n", fields.Size.c_str());
        std::printf("body-bytes: %lld\n", static_cast<long long>(bodyBytes));
        std::printf("load-adr: %s\n", fields.LoadAdr.c_str());
        std::printf("exec-adr: %s\n", fields.ExecAdr.c_str());
        std::printf("image-length: %d\n", static_cast<int>(state.ImageLength));
        std::printf("output: %s\n", target.path.c_str());
        std::printf("baud: %s\n", baud.c_str());
        std::printf("short-pulse-us: %s\n", shortPulseWidthText(baud).c_str());
        if (const std::string warning = sizeWarning(fields, bodyBytes); !warning.empty())
            std::printf("warning: %s\n", warning.c_str());
        flushStandardOutput();
        return 0;
    }
    if (options.verify && toStandardOutput(options)) {
        throw Error(ErrorCode::InvalidPropertyValue,
                    "--verify reads the file back, and the standard output cannot be read");
    }
    // A device or a pipe gives back nothing of what went into it; reading it would report the
    // signal as no sound file, or wait for a writer.
    if (struct stat info{}; options.verify && ::stat(target.path.c_str(), &info) == 0 &&
                            !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        throw Error(ErrorCode::InvalidPropertyValue,
                    "--verify reads the file back, and " + target.path + " is no regular file");
    }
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

}  // namespace
}  // namespace tonemak

namespace tonemak {
namespace {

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
    using tonemak::Options;
    Options options;
    CLI::App app{
        "Converts a Sharp MZ program (.mzt, .mzf, .m12, .dat or .hex) into the cassette signal "
        "as a WAV file, or saves it as an MZ tape image; reads the programs of a recording "
        "(.wav, .flac) back into tape images.",
        "tonemak-cli"};
    app.set_version_flag("--version", "tonemak-cli " TONEMAK_VERSION);
    auto* input =
        app.add_option("INPUT", options.input,
                       "the .mzt, .mzf, .m12, .dat or .hex file to convert, or the .wav or .flac "
                       "recording to decode")
            ->required();
    auto* output =
        app.add_option("-o,--output", options.output,
                       "write FILE instead of the input's name with .wav, .mti or .mzt; - for the "
                       "standard output")
            ->option_text("FILE");
    auto* mzt =
        app.add_flag("--mzt", options.mzt, "write the tape image (.mzt) instead of the signal");
    app.add_flag("--mti", options.mti, "write the signal under the .mti name")->excludes(mzt);
    auto* baud = app.add_option("--baud", options.baud, "baud rate text (default 2000)")
                     ->option_text("TEXT");
    std::vector<std::string> machineNames;
    for (const auto& [name, rate] : tonemak::machineBaudRates()) machineNames.push_back(name);
    app.add_option("--machine", options.machine,
                   "the baud rate the machine reads: mz80k, mz80a, mz700, mz800 or mz1500 "
                   "(1200); mz80b, mz2000 or mz2500 (2000)")
        ->option_text("NAME")
        ->check(CLI::IsMember(machineNames))
        ->excludes(baud);
    app.add_flag("--copies", options.copies,
                 "follow each block with its copy, as the machines' own recorders save it")
        ->excludes(mzt);
    app.add_option("--shape", options.shape, "pulse shape: sin or square (default sin)")
        ->check(CLI::IsMember({"sin", "square"}));
    app.add_option("--volume", options.volume, "volume in percent, as text (default 100)")
        ->option_text("TEXT");
    app.add_option("--cut", options.cut, "cut level in percent, as text (default 100)")
        ->option_text("TEXT");
    app.add_flag("--high-compress", options.highCompress,
                 "snap the baud rate to one at which a short pulse lasts whole samples");
    app.add_option("--type", options.type, "header Type field text")->option_text("TEXT");
    app.add_option("--name", options.name,
                   "header Name field text (\\r stands for a carriage return)")
        ->option_text("TEXT");
    app.add_option("--size", options.size, "header Size field text")->option_text("TEXT");
    app.add_option("--load-adr", options.loadAdr, "header LoadAdr field text")->option_text("TEXT");
    app.add_option("--exec-adr", options.execAdr, "header ExecAdr field text")->option_text("TEXT");
    auto* info = app.add_flag("--info", options.info,
                              "write nothing; print the header fields and what would be written");
    auto* play = app.add_flag("--play", options.play,
                              "play the signal to the default audio output instead of writing it")
                     ->excludes(mzt)
                     ->excludes(info)
                     ->excludes(output);
    app.add_flag("--verify", options.verify,
                 "decode the WAV file written and fail unless it gives back the header and body; "
                 "with --machine as that family's monitor samples it")
        ->excludes(mzt)
        ->excludes(info)
        ->excludes(play);
    auto* quiet = app.add_flag("-q,--quiet", options.quiet, "no progress bar");
    app.footer(
        "A .wav or .flac input takes -o, --mzt, --info and -q only.\n"
        "Exit status: 0 on success; 1 on a failure (tonemak-cli: error N: description: path);\n"
        "2 on a usage error; 130, 143 or 129 when stopped by SIGINT, SIGTERM or SIGHUP.\n");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    // A recording is decoded as it is: the options that shape a signal or a header have nothing
    // to act on, and taking them quietly would, for --play or --verify, write tape images where
    // something else was asked for.
    if (tonemak::isRecordingFile(options.input)) {
        for (const CLI::Option* option : app.get_options()) {
            if (option->count() == 0 || option == input || option == output || option == mzt ||
                option == info || option == quiet)
                continue;
            std::fprintf(stderr,
                         "%s does not apply to a recording: %s is decoded into tape images as it "
                         "is\nRun with --help for more information.\n",
                         option->get_name().c_str(), options.input.c_str());
            return 2;
        }
    }

    tonemak::installSignalHandlers();
    const int status = tonemak::runReported(options);
#if TONEMAK_SOUND_CARD
    tonemak::endIfModuleOpenedSoundCard(status);
#endif
    return status;
}
