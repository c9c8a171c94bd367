#include "machines/machines.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "common/text.h"

namespace tonemak {
namespace {

// The MZ-80K, MZ-80A and MZ-700 monitors wait for a rising edge and look at the input about 350
// to 366 us later (a short pulse must have fallen by then, a long one still be high); the MZ-800
// looks at it about 379 us later.
constexpr std::array<double, 2> kMonitorDelaysUs{350, 366};
constexpr std::array<double, 1> kMz800DelaysUs{379};

// The clocks come from the colour carrier of each version's television standard where there is
// one: 17.734475 MHz / 5 (PAL), 14.31818 MHz / 4 (NTSC).
constexpr std::array<double, 1> kClock2MHz{2'000'000};
constexpr std::array<double, 2> kClockPalAndNtsc{3'546'894, 3'579'545};
constexpr std::array<double, 1> kClockPal{3'546'894};
constexpr std::array<double, 1> kClockNtsc{3'579'545};
constexpr std::array<double, 1> kClock4MHz{4'000'000};
constexpr std::array<double, 1> kClock6MHz{6'000'000};

constexpr std::span<const double> kNoDelays{};

// The MZ-800 and MZ-1500 ranges are not measured: they are taken as the MZ-700's, whose tapes
// both read.
constexpr std::array<Machine, 8> kMachines{{
    {"mz80k",
     "MZ-80K",
     MachineFamily::Mz80K,
     1200,
     {1200, 1400},
     "its monitor loads 1200 to 1400 baud, nothing at 1000 or at 1800 and above",
     kMonitorDelaysUs,
     kClock2MHz,
     true},
    {"mz80a",
     "MZ-80A",
     MachineFamily::Mz80K,
     1200,
     {1200, 1400},
     "its monitor loads 1200 to 1400 baud, nothing at 1000 or at 1800 and above",
     kMonitorDelaysUs,
     kClock2MHz,
     true},
    {"mz700",
     "MZ-700",
     MachineFamily::Mz700,
     1200,
     {1200, 1600},
     "its monitor loads 1200 to 1600 baud, nothing at 1000 or at 2000",
     kMonitorDelaysUs,
     kClockPalAndNtsc,
     true},
    {"mz800",
     "MZ-800",
     MachineFamily::Mz700,
     1200,
     {1200, 1600},
     "it samples the input about 379 us after a rising edge, as the MZ-700 does",
     kMz800DelaysUs,
     kClockPal,
     true},
    {"mz1500",
     "MZ-1500",
     MachineFamily::Mz700,
     1200,
     {1200, 1600},
     "it reads MZ-700 tapes",
     kMonitorDelaysUs,
     kClockNtsc,
     true},
    {"mz80b",
     "MZ-80B",
     MachineFamily::Mz80B,
     2000,
     {2000, 2000},
     "the IPL loads 2000 baud only (pulses of 333 us and 667 us)",
     kNoDelays,
     kClock4MHz,
     false},
    {"mz2000",
     "MZ-2000",
     MachineFamily::Mz80B,
     2000,
     {2000, 2000},
     "the IPL loads 2000 baud only (pulses of 333 us and 667 us)",
     kNoDelays,
     kClock4MHz,
     false},
    {"mz2500",
     "MZ-2500",
     MachineFamily::Mz80B,
     2000,
     {2000, 2000},
     "the IPL loads 2000 baud only (pulses of 333 us and 667 us)",
     kNoDelays,
     kClock6MHz,
     false},
}};

// A name as compared: lower case, without the dashes, spaces and underscores people put in.
std::string folded(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '-' || c == ' ' || c == '_')
            continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

}  // namespace

std::span<const Machine> machines() {
    return kMachines;
}

const Machine* findMachine(std::string_view typed) {
    const std::string key = folded(typed);
    for (const Machine& machine : kMachines)
        if (machine.name == key)
            return &machine;
    return nullptr;
}

std::string_view familyName(MachineFamily family) {
    for (const Machine& machine : kMachines)
        if (machine.family == family)
            return machine.model;
    assert(false && "a family with no machine");
    return {};
}

std::vector<MachinesAtBaudRate> machinesByBaudRate() {
    std::vector<MachinesAtBaudRate> groups;
    for (const Machine& machine : kMachines) {
        auto group = std::find_if(groups.begin(), groups.end(), [&](const MachinesAtBaudRate& g) {
            return g.baudRate == machine.baudRate;
        });
        if (group == groups.end())
            group = groups.insert(groups.end(), MachinesAtBaudRate{machine.baudRate, {}});
        group->machines.push_back(&machine);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.baudRate < b.baudRate; });
    return groups;
}

std::vector<BaudRange> readableBaudRanges() {
    std::vector<BaudRange> ranges;
    for (const Machine& machine : kMachines) ranges.push_back(machine.loads);
    std::sort(ranges.begin(), ranges.end(),
              [](const BaudRange& a, const BaudRange& b) { return a.lowest < b.lowest; });
    std::vector<BaudRange> merged;
    for (const BaudRange& range : ranges) {
        if (!merged.empty() && range.lowest <= merged.back().highest)
            merged.back().highest = std::max(merged.back().highest, range.highest);
        else
            merged.push_back(range);
    }
    return merged;
}

bool anyMachineReads(double baud) {
    return std::any_of(kMachines.begin(), kMachines.end(),
                       [baud](const Machine& machine) { return machine.loads.contains(baud); });
}

std::string readableBaudRangesText() {
    std::vector<std::string> parts;
    for (const BaudRange& range : readableBaudRanges()) {
        parts.push_back(range.lowest == range.highest ? std::to_string(range.lowest)
                                                      : std::to_string(range.lowest) + " to " +
                                                            std::to_string(range.highest));
    }
    return wordList(parts, "or");
}

std::string baudRateGuidance() {
    std::string text;
    for (const MachinesAtBaudRate& group : machinesByBaudRate()) {
        std::vector<std::string> models;
        for (const Machine* machine : group.machines) models.emplace_back(machine->model);
        if (!text.empty())
            text += '\n';
        text += std::to_string(group.baudRate) + " baud for the " + wordList(models, "and");
    }
    return text;
}

}  // namespace tonemak
