#include "cli/turbo_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/info_printer.h"
#include "cli/report.h"
#include "common/error.h"
#include "common/text.h"
#include "decoder/decode_report.h"
#include "decoder/recording.h"
#include "fastloader/turbo_tape.h"
#include "machines/machines.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {

const Machine& turboMachine(const Options& options) {
    const Machine* machine = findMachine(options.machine.empty() ? "mz700" : options.machine);
    if (machine == nullptr || !machine->turbo) {
        std::vector<std::string> names;
        for (const Machine& m : machines())
            if (m.turbo)
                names.emplace_back(m.model);
        throw Error(ErrorCode::InvalidPropertyValue,
                    "the fast loader runs on the " + wordList(names, "and") + ", not the " +
                        std::string(machine ? machine->model : options.machine));
    }
    return *machine;
}

namespace {

std::int64_t wholeSamples(double seconds, int rate) {
    return static_cast<std::int64_t>(std::lround(seconds * rate));
}

// What is wrong with the signal at `path` as it reads back, or nothing: the decoder reads the
// loader's file in the machines' own format and the program after it as the loader reads its
// encoding, and the program must come back under its name, byte for byte.
std::string turboProblem(const std::string& path, const TurboTape& tape) {
    const RecordingReport report = decodeRecordingFile(path, nullptr);
    if (report.programs.size() != 1 || !report.programs.front().fastLoader)
        return "no program read through the fast loader (got as far as " + report.progressText +
               ")";
    const DecodedProgram& read = report.programs.front();
    if (!read.ok()) {
        std::string text = programReport(read);
        text.pop_back();
        return "the program could not be read back: " + text;
    }
    const TurboProgram& program = tape.program();
    std::vector<std::uint8_t> expected(tape.loaderHeader().begin(),
                                       tape.loaderHeader().begin() + 18);
    expected.resize(128, 0);
    const auto putWord = [&expected](std::int64_t at, std::size_t value) {
        expected[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value & 0xFF);
        expected[static_cast<std::size_t>(at) + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    putWord(TapeHeaderOffset::kSize, program.body.size());
    putWord(TapeHeaderOffset::kLoadAdr, program.loadAdr);
    putWord(TapeHeaderOffset::kExecAdr, program.execAdr);
    expected.insert(expected.end(), program.body.begin(), program.body.end());
    if (read.image != expected)
        return "the program reads back otherwise than written";
    return {};
}

}  // namespace

int writeTurboSignal(const Options& options, TapeState& state, const HeaderFields& fields,
                     const OutputTarget& target, CliHost& host) {
    const Machine& machine = turboMachine(options);
    HED_SET(fields, state.image);
    const int rate = options.rate;
    const TurboTape tape(state, machine, rate);
    const std::string timing =
        std::string(machine.model) + " timing at " + std::to_string(rate) + " samples a second";
    const std::string startsAfter =
        "the program starts after " + tapeTimeText(wholeSamples(tape.secondsToStart(), rate), rate);
    if (options.info) {
        // No stock rate: the loader's file goes at the machine's own, which the line below names.
        printProgramInfo(state, fields, target, SignalFigures{{}, tape.totalSeconds()});
        std::printf("Fast loader: %zu bytes at %04X, its table at %04X; %s, %s of tape; %s\n",
                    tape.loaderBody().size(), tape.placement().code, tape.placement().table,
                    timing.c_str(),
                    tapeTimeText(wholeSamples(tape.totalSeconds(), rate), rate).c_str(),
                    startsAfter.c_str());
        return 0;
    }
    WavHeaderTemplate headerTemplate = tape.headerTemplate();
    writeWavFile(tape.plan(), tape.lengths(), target, state.loadedFile, headerTemplate, host,
                 target.toStandardOutput);
    host.endLine();
    reportWritten(options.quiet, target,
                  tapeTimeText(wholeSamples(tape.totalSeconds(), rate), rate) +
                      " of tape for the fast loader, " + timing + "; " + startsAfter);
    if (!options.verify)
        return 0;
    if (const std::string problem = turboProblem(target.path, tape); !problem.empty()) {
        std::fprintf(stderr, "tonemak-cli: verify: %s: %s\n", target.path.c_str(), problem.c_str());
        return 1;
    }
    std::printf(
        "verified: %s gives back the loader's file and the program, read as the fast "
        "loader reads it\n",
        target.path.c_str());
    return 0;
}

}  // namespace tonemak
