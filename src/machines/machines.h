#pragma once

// The Sharp MZ machines Tonemak writes for, in one table: what the command line's --machine
// takes, the baud rate each ROM reads, how its monitor samples the cassette input, its CPU clock
// and what it supports. The help texts, --verify and the window's guidance are made from it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonemak {

// Machines whose ROMs read the same tapes.
enum class MachineFamily {
    Mz80K,  // MZ-80K, MZ-80A: the monitor's tapes
    Mz700,  // MZ-700, MZ-800, MZ-1500: the MZ-80K's tapes, read with a monitor of their own
    Mz80B,  // MZ-80B, MZ-2000, MZ-2500: the IPL's tapes, at 2000 baud only
};

// A range of baud rates, both ends included.
struct BaudRange {
    int lowest = 0;
    int highest = 0;

    bool contains(double baud) const { return baud >= lowest && baud <= highest; }
    friend bool operator==(const BaudRange&, const BaudRange&) = default;
};

struct Machine {
    std::string_view name;   // "mz700": what --machine prints, and one of the forms it takes
    std::string_view model;  // "MZ-700", as the machine's badge writes it
    MachineFamily family;
    int baudRate;          // the rate Tonemak writes for it
    BaudRange loads;       // the rates its ROM loads, as measured on the machines
    std::string_view why;  // one line on why that rate, for the help texts
    // The instants, in microseconds after each rising edge, at which the monitor samples the
    // cassette input: the ends of the range the family's monitors keep, so that a signal that
    // reads back at each loads on all of them; none where the timing is not known.
    std::span<const double> sampleDelaysUs;
    // The CPU's clock in each version of the machine (PAL, then NTSC where both were made).
    std::span<const double> cpuClocksHz;
    bool turbo;  // the fast loader runs on it
};

// Every machine, families together, in the order the help texts name them.
std::span<const Machine> machines();

// The machine a user's text names, in any letter case and with or without the dash or a space
// ("MZ-700", "mz700", "Mz 700"); nullptr when none is named so.
const Machine* findMachine(std::string_view typed);

// The family's name, after its first machine: "MZ-80K", "MZ-700", "MZ-80B".
std::string_view familyName(MachineFamily family);

// The machines that are written at each baud rate, slowest rate first, in table order within.
struct MachinesAtBaudRate {
    int baudRate;
    std::vector<const Machine*> machines;
};
std::vector<MachinesAtBaudRate> machinesByBaudRate();

// The rates some machine loads, as separate ranges from the slowest up (1200 to 1600, 2000).
std::vector<BaudRange> readableBaudRanges();

// Whether any machine in the table loads `baud`.
bool anyMachineReads(double baud);

// The readable ranges in words: "1200 to 1600 or 2000".
std::string readableBaudRangesText();

// Which baud rate each machine reads, a line for each rate: "1200 baud for the MZ-80K, MZ-80A,
// MZ-700, MZ-800 and MZ-1500" and "2000 baud for the MZ-80B, MZ-2000 and MZ-2500".
std::string baudRateGuidance();

}  // namespace tonemak
