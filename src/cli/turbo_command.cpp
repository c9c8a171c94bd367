#include "cli/turbo_command.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/report.h"
#include "common/error.h"
#include "common/text.h"
#include "fastloader/turbo_tape.h"
#include "machines/machines.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {

namespace {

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

std::int64_t wholeSamples(double seconds, int rate) {
    return static_cast<std::int64_t>(std::lround(seconds * rate));
}

}  // namespace

int writeTurboSignal(const Options& options, TapeState& state, const HeaderFields& fields,
                     const OutputTarget& target, CliHost& host) {
    const Machine& machine = turboMachine(options);
    HED_SET(fields, state.image);
    const int rate = std::stoi(options.rate);
    const TurboTape tape(state, machine, rate);
    const std::string timing =
        std::string(machine.model) + " timing at " + std::to_string(rate) + " samples a second";
    const std::string startsAfter =
        "the program starts after " + tapeTimeText(wholeSamples(tape.secondsToStart(), rate), rate);
    if (options.info) {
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
    return 0;
}

}  // namespace tonemak
