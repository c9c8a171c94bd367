#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "loaders/input_kinds.h"
#include "machines/machines.h"
#include "machines/mz_characters.h"

namespace tonemak {
namespace {

// The --machine text as the table's name of the machine, or the reason it names none.
std::string machineFromText(std::string& text) {
    if (const Machine* machine = findMachine(text)) {
        text = std::string(machine->name);
        return {};
    }
    std::vector<std::string> names;
    for (const Machine& machine : machines()) names.emplace_back(machine.name);
    std::sort(names.begin(), names.end());
    std::string set;
    for (const std::string& name : names) set += (set.empty() ? "{" : ",") + name;
    return text + " not in " + set + "}";
}

// The --machine help: "mz80k, mz80a, mz700, mz800 or mz1500 (1200); mz80b, ... (2000)".
std::string machineHelp() {
    std::string text = "the baud rate the machine reads: ";
    bool first = true;
    for (const MachinesAtBaudRate& group : machinesByBaudRate()) {
        std::vector<std::string> names;
        for (const Machine* machine : group.machines) names.emplace_back(machine->name);
        text += (first ? "" : "; ") + wordList(names, "or") + " (" +
                std::to_string(group.baudRate) + ")";
        first = false;
    }
    return text;
}

// A usage error in CLI11's own words: the problem, and where to read more. The exit status.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "%s\nRun with --help for more information.\n", problem.c_str());
    return 2;
}

}  // namespace

bool toStandardOutput(const Options& options) {
    return options.output == "-";
}

std::string requestedBaud(const Options& options) {
    const Machine* machine = findMachine(options.machine);
    return machine == nullptr ? options.baud : std::to_string(machine->baudRate);
}

std::optional<int> parseCommandLine(int argc, char** argv, Options& options) {
    const std::string programs = wordList(programExtensions(), "or");
    const std::string recordings = wordList(recordingExtensions(), "or");
    CLI::App app{"Converts a Sharp MZ program (" + programs +
                     ") into the cassette signal as a WAV file, or saves it as an MZ tape image; "
                     "reads the programs of a recording (" +
                     joined(recordingExtensions(), ", ") + ") back into tape images.",
                 "tonemak-cli"};
    app.set_version_flag("--version", "tonemak-cli " TONEMAK_VERSION);
    auto* input = app.add_option("INPUT", options.inputs,
                                 "the " + programs + " files to convert, or the " + recordings +
                                     " recordings to decode, each beside itself")
                      ->required();
    auto* output =
        app.add_option("-o,--output", options.output,
                       "write FILE instead of the input's name with .wav, .mti or .mzt; - for the "
                       "standard output")
            ->option_text("FILE");
    auto* mzt =
        app.add_flag("--mzt", options.mzt, "write the tape image (.mzt) instead of the signal");
    auto* tape = app.add_option("--tape", options.tape,
                                "join the programs into one recording, FILE, in the order given")
                     ->option_text("FILE")
                     ->excludes(output)
                     ->excludes(mzt);
    app.add_flag("--mti", options.mti, "write the signal under the .mti name")
        ->excludes(mzt)
        ->excludes(tape);
    auto* baud = app.add_option("--baud", options.baud, "baud rate text (default 2000)")
                     ->option_text("TEXT");
    app.add_option("--machine", options.machine, machineHelp())
        ->option_text("NAME")
        ->transform(CLI::Validator(machineFromText, ""))
        ->excludes(baud);
    auto* copies =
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
    auto* type =
        app.add_option("--type", options.type, "header Type field text")->option_text("TEXT");
    auto* name = app.add_option("--name", options.name,
                                "header Name field text (\\r stands for a carriage return)")
                     ->option_text("TEXT");
    auto* mzName = app.add_option("--mz-name", options.mzName,
                                  "the header's Name in the machine's own characters, lowercase "
                                  "letters and all, stored in its codes")
                       ->option_text("TEXT")
                       ->excludes(name);
    const std::vector<const CLI::Option*> headerFields{
        type,
        name,
        mzName,
        app.add_option("--size", options.size, "header Size field text")->option_text("TEXT"),
        app.add_option("--load-adr", options.loadAdr, "header LoadAdr field text")
            ->option_text("TEXT"),
        app.add_option("--exec-adr", options.execAdr, "header ExecAdr field text")
            ->option_text("TEXT"),
    };
    auto* info = app.add_flag("--info", options.info,
                              "write nothing; print the header fields and what would be written")
                     ->excludes(tape);
    auto* timeline =
        app.add_option(
               "--timeline", options.timeline,
               "with a recording: draw its level over time and each block read, clean, from "
               "its copy, merged or failed, as an SVG picture in FILE")
            ->option_text("FILE.svg");
    auto* play = app.add_flag("--play", options.play,
                              "play the signal to the default audio output instead of writing it")
                     ->excludes(mzt)
                     ->excludes(info)
                     ->excludes(output)
                     ->excludes(tape);
    app.add_flag("--verify", options.verify,
                 "decode the WAV file written and fail unless it gives back the header and body; "
                 "with --machine as that family's monitor samples it")
        ->excludes(mzt)
        ->excludes(info)
        ->excludes(play);
    auto* turbo =
        app.add_flag("--turbo", options.turbo,
                     "write the program for the fast loader: a small loader that the monitor "
                     "loads, then the program several times faster (docs/fast-loader.md); for "
                     "the MZ-700 unless --machine names another; with --play, played at " +
                         std::to_string(kTurboSampleRates[1]) + " samples a second")
            ->excludes(mzt)
            ->excludes(tape)
            ->excludes(baud)
            ->excludes(copies);
    auto* rate =
        app.add_option("--rate", options.rate,
                       "with --turbo, samples a second: " + std::to_string(kTurboSampleRates[0]) +
                           " (the default) or " + std::to_string(kTurboSampleRates[1]) + ", slower")
            ->check(
                CLI::IsMember(std::vector<int>(kTurboSampleRates.begin(), kTurboSampleRates.end())))
            ->needs(turbo);
    auto* force =
        app.add_flag("--force", options.force,
                     "let a tape image decoded from a recording replace an existing file");
    auto* quiet = app.add_flag("-q,--quiet", options.quiet, "no progress bar");
    app.footer(
        "Several inputs are each written beside themselves, or joined by --tape FILE.\n"
        "A " +
        recordings +
        " input takes -o, --mzt, --info, --force, --timeline and -q only.\n"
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
    options.baudGiven = baud->count() > 0;
    // The player takes the stock signal's 22,050 samples a second, the slower of the fast
    // loader's rates.
    if (options.play && options.turbo) {
        if (rate->count() > 0 && options.rate != kTurboSampleRates[1])
            return usageError("--play plays the fast loader's signal at " +
                              std::to_string(kTurboSampleRates[1]) +
                              " samples a second; write it with -o to have it at " +
                              std::to_string(options.rate));
        options.rate = kTurboSampleRates[1];
    }
    if (options.mzName) {
        try {
            mzNameField(*options.mzName);
        } catch (const Error& error) {
            return usageError("--mz-name: " + error.detail());
        }
    }
    const std::size_t inputCount = options.inputs.size();
    if (inputCount > 1) {
        const std::string several = std::to_string(inputCount) + " inputs were given";
        if (output->count() > 0)
            return usageError("-o names one output, and " + several +
                              ": each is written beside itself, or all are joined into one "
                              "recording with --tape FILE");
        if (play->count() > 0)
            return usageError("--play plays one program, and " + several);
        for (const CLI::Option* field : headerFields) {
            if (field->count() > 0)
                return usageError(field->get_name() + " edits one program's header, and " +
                                  several);
        }
    }
    if (timeline->count() > 0) {
        if (options.inputs.size() != 1 || !isRecordingFile(options.inputs.front()))
            return usageError("--timeline draws one recording: give it one " + recordings +
                              " input");
    }
    // A recording is decoded as it is: the options that shape a signal or a header have nothing
    // to act on, and taking them quietly would, for --play or --verify, write tape images where
    // something else was asked for.
    for (const std::string& path : options.inputs) {
        if (!isRecordingFile(path))
            continue;
        for (const CLI::Option* option : app.get_options()) {
            if (option->count() == 0 || option == input || option == output || option == mzt ||
                option == info || option == quiet || option == force || option == timeline)
                continue;
            return usageError(option->get_name() + " does not apply to a recording: " + path +
                              " is decoded into tape images as it is");
        }
    }
    return std::nullopt;
}

}  // namespace tonemak
