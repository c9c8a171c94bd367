#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "common/output_file.h"

namespace tonemak {

// The signal's WAV file: its header, and the samples a second after it.
inline constexpr std::int64_t kWavHeaderBytes = 44;
inline constexpr double kSignalSampleRate = 22'050;

// Reports a failure on standard error as "tonemak-cli: error N: description: path", whatever was
// thrown: the one place where the command line tells its failures.
void reportFailure(std::exception_ptr failure);

// A length of tape in words, to the nearest second: "6 min 11 s", "42 s", "3 min".
std::string tapeTimeText(std::int64_t samples, double sampleRate);

// Unless the run is quiet: "wrote GAME.wav: 6 min 11 s of tape at 1200 baud", and the like,
// as the run's last line on standard error, naming what was written and how much of it.
void reportWritten(bool quiet, const OutputTarget& output, const std::string& what);

}  // namespace tonemak
