#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "common/host.h"
#include "image/tape_image.h"
#include "signal/wave_parameters.h"

namespace tonemak {

// A program input loaded, with the header fields that the options edit.
struct LoadedProgram {
    TapeState state;
    HeaderFields fields;
};

// Loads `options.input` as the window loads a drop, warns of each damaged HEX record, and edits
// the header fields as the options say. A file of no kind that loads is said so on standard
// error and gives nothing; raises the failures of the load and the Overflow of a field.
std::optional<LoadedProgram> loadProgramInput(const Options& options, Host& host);

// The wave settings the options give.
WaveParameters waveParametersOf(const Options& options);

// The baud rate text to write at: the machine's or --baud's, snapped with --high-compress
// (whose failure names the rate).
std::string signalBaud(const Options& options);

}  // namespace tonemak
