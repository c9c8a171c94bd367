#pragma once

#include <string>

namespace tonemak::testing {

// What one run of tonemak-cli gave: its exit status (-1 when a signal ended it), its standard
// output and its standard error.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `s` as one word for the shell.
std::string quote(const std::string& s);

// Runs tonemak-cli with `args` (already quoted where needed) in `folder`, its standard input
// empty.
CliRun cli(const std::string& args, const std::string& folder = ".");

}  // namespace tonemak::testing
