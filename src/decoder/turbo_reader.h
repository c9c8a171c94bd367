#pragma once

// The fast loader's part of a recording read back (its encoding: fastloader/turbo_signal.h):
// the cycles measured from rising edge to rising edge, the leader and the calibration run
// measured as the loader measures them, the thresholds set between, and the blocks decoded
// and checked by their sums.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tonemak {

struct TurboReading {
    bool found = false;  // a leader of short cycles followed by a calibration run
    bool ok = false;     // and every block after it passed its sum
    std::uint16_t loadAdr = 0;
    std::uint16_t execAdr = 0;
    std::vector<std::uint8_t> body;  // the program, Size bytes when ok
    std::string failure;             // where reading stopped, when not ok
};

// Reads the first turbo signal in mono `samples` (full scale -1 to 1) at `sampleRate`.
TurboReading readTurboSignal(std::span<const float> samples, double sampleRate);

}  // namespace tonemak
