#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fastloader/turbo_signal.h"

namespace tonemak {

// What the command line asks for, each option as the user typed it; texts are read by the core
// as the window reads its fields.
struct Options {
    std::vector<std::string> inputs;
    std::string input;  // the one of them at hand
    std::string output;
    std::string tape;  // --tape: the recording that joins every input
    bool mzt = false;
    bool mti = false;
    std::string baud = "2000";
    bool baudGiven = false;
    std::string shape = "sin";
    std::string volume = "100";
    std::string cut = "100";
    bool highCompress = false;
    std::optional<std::string> type, name, size, loadAdr, execAdr;
    std::optional<std::string> mzName;  // the Name in the machine's own characters
    bool info = false;
    std::string timeline;  // --timeline: a picture of what was read from a recording, as SVG
    bool quiet = false;
    std::string machine;
    bool copies = false;
    bool turbo = false;           // --turbo: the fast loader's signal
    int rate = kTurboSampleRate;  // its samples a second
    bool play = false;
    bool verify = false;
    bool force = false;
};

bool toStandardOutput(const Options& options);

// The baud rate text the run writes at: the machine's when one is named, else --baud's.
std::string requestedBaud(const Options& options);

// Reads the command line into `options`. Returns the exit status when the run ends here (help,
// version: 0; a usage error, reported on standard error: 2), or nothing when it goes on.
std::optional<int> parseCommandLine(int argc, char** argv, Options& options);

}  // namespace tonemak
