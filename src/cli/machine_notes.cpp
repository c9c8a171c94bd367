#include "cli/machine_notes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <cstdio>

#include "common/error.h"
#include "common/numeric.h"
#include "common/text.h"
#include "loaders/input_kinds.h"
#include "machines/machines.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {
namespace {

bool makesSignal(const Options& options) {
    return !options.mzt &&
           std::any_of(options.inputs.begin(), options.inputs.end(),
                       [](const std::string& path) { return !isRecordingFile(path); });
}

}  // namespace

std::string defaultBaudNote(const Options& options) {
    // --info shows the rate it would write at in a line of its own; --turbo writes at the
    // machine's rate, the MZ-700's when none is named.
    if (options.quiet || options.info || !options.machine.empty() || options.baudGiven ||
        options.turbo || !makesSignal(options))
        return {};
    const double baud = NumericValue(options.baud);
    std::vector<std::string> models;
    std::string family;
    std::vector<std::string> others;
    for (const MachinesAtBaudRate& group : machinesByBaudRate()) {
        std::vector<std::string> names;
        for (const Machine* machine : group.machines) {
            if (group.baudRate == baud) {
                models.emplace_back(machine->model);
                if (family.empty())
                    family = familyName(machine->family);
            }
            names.emplace_back(machine->name);
        }
        if (group.baudRate != baud)
            others.push_back(wordList(names, "or") + " at " + std::to_string(group.baudRate));
    }
    if (models.empty())
        return {};
    std::string otherRates;
    for (const std::string& other : others) otherRates += (otherRates.empty() ? "" : "; ") + other;
    return "tonemak-cli: note: " + options.baud + " baud is the " + family + " family's (" +
           wordList(models, "and") + "); for another machine give --machine NAME (" + otherRates +
           " baud), or --baud RATE";
}

std::string unreadBaudWarning(const Options& options) {
    if (!options.baudGiven || !makesSignal(options))
        return {};
    const double baud = NumericValue(options.baud);
    if (!std::isfinite(baud) || baud <= 0 || anyMachineReads(baud))
        return {};

    return "tonemak-cli: warning: no machine in the table loads " + formatDefault(baud) +
           " baud; they load " + readableBaudRangesText() + " baud";
}

void warnOfUnreadBaudOnce(const Options& options, const TapeState& state,
                          const HeaderFields& fields, const std::string& baud,
                          const SignalOptions& signalOptions) {
    static bool warned = false;
    if (warned)
        return;
    const std::string warning = unreadBaudWarning(options);
    if (warning.empty())
        return;
    try {
        TapeState probe = state;
        HED_SET(fields, probe.image);
        signalLength(probe, pulseLengths(baud), signalOptions);
    } catch (const Error&) {
        return;  // the run says what is wrong with it
    }
    warned = true;
    std::fprintf(stderr, "%s\n", warning.c_str());
}

std::string verifyReading(const Options& options) {
    const Machine* machine = findMachine(options.machine);
    if (machine == nullptr)
        return "as the decoder reads it, not with a machine's timing (--machine NAME reads "
               "it as that machine does)";
    if (machine->sampleDelaysUs.empty())
        return "as the decoder reads it: the " + std::string(machine->model) +
               "'s timing is not known";
    std::string how = "sampled";
    for (std::size_t i = 0; i < machine->sampleDelaysUs.size(); ++i)
        how += (i == 0 ? " " : " and ") + formatFixed(machine->sampleDelaysUs[i], 0);
    return how + " us after each rising edge, as " + std::string(machine->name) + " does";
}

}  // namespace tonemak
