#pragma once

// The fast loader's encoding (loader.asm tells it from the machine's side). Every symbol is
// one whole cycle of the signal: a first part of fixed length at the high level, then the
// rest at the low level. Four lengths, evenly spaced, carry two bits each. With the first
// part fixed, the cycles from falling edge to falling edge have the same lengths as those
// from rising edge to rising edge, so the loader reads a signal that comes inverted alike.
//
//   gap          silence while the monitor checks the loader's file and starts it
//   leader       kLeaderCycles of symbol 0, on which the loader locks and measures; as
//                long as the monitor may take to start the loader, and a deck to start up
//   calibration  kCalibrationCycles of symbol 3, measured too
//   blocks       each kFillerCycles of symbol 0, one of symbol 3 (the sync), the bytes,
//                four symbols each, the top two bits first, and the 16-bit sum of the
//                bytes, high byte first; the first block holds LoadAdr, Size and ExecAdr
//                (low bytes first), the others the program, kBlockBytes at a time
//   tail         kFillerCycles of symbol 0 (the last symbol's closing edge), then silence

#include <array>
#include <cstdint>
#include <vector>

#include "fastloader/fast_loader.h"
#include "machines/machines.h"

namespace tonemak {

constexpr int kLeaderCycles = 5'000;
constexpr int kCalibrationCycles = 192;
constexpr int kFillerCycles = 6;
constexpr std::size_t kBlockBytes = 254;
// The first block's bytes: LoadAdr, Size and ExecAdr.
constexpr std::size_t kFirstBlockBytes = 6;

// The rate a turbo signal is written at unless a slower one is asked for: the shortest cycle
// that passes the margins is about 7 samples, so 44,100 is what brings the tape time down.
constexpr int kTurboSampleRate = 44'100;
// The rates there are lengths for: the default, then the slower one for sound cards and
// players that do not take the faster.
constexpr std::array<int, 2> kTurboSampleRates{kTurboSampleRate, 22'050};

// The lengths, in samples, for one sample rate.
struct TurboTiming {
    int sampleRate = 0;
    int highSamples = 0;                // the first part of every cycle
    std::array<int, 4> cycleSamples{};  // the whole cycle of each symbol
    int gapSamples = 0;                 // the silence before the leader
    int tailSilenceSamples = 0;         // and after the tail's cycles
};

// The lengths for 44,100 samples a second or for 22,050 (slower, since a sample is twice as
// long), for a machine of `family`. The MZ-700's 3.5 MHz measures finer than the MZ-80K's
// 2 MHz, so its lengths lie closer: 7, 9, 11 and 13 samples at 44,100, 5 to 8 at 22,050; the
// MZ-80K's 7, 10, 13 and 16, and 4, 6, 8 and 10. Raises invalid property value (380) for any
// other rate.
TurboTiming turboTiming(int sampleRate, MachineFamily family = MachineFamily::Mz700);

// The symbols of the program's turbo signal, one a cycle, from the leader to the tail.
std::vector<std::uint8_t> turboSymbols(const TurboProgram& program);

// The signal's samples for those symbols (unsigned 8-bit, 128 the silence), gap and tail
// included: the part of the tape after the loader's file.
std::vector<std::uint8_t> turboSamples(const std::vector<std::uint8_t>& symbols,
                                       const TurboTiming& timing);

}  // namespace tonemak
