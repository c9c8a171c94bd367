#pragma once

// Names kept as the program's documents give them (src/README.md says how): WaveShape,
// WaveParameters.

#include <string>
#include <utility>

#include "common/host.h"

namespace tonemak {

enum class WaveShape { Sin, Square, Rectangle };

// The wave settings as the parameter panel shows them: the selected shape and the texts of
// the volume and cut-level boxes, in percent. The core reads them through NumericValue.
struct WaveParameters {
    WaveShape shape = WaveShape::Sin;
    std::string volume = "100";
    std::string cutLevel = "100";
};

// The host of a write that makes pulses: progress, and the wave settings, which only the
// signal needs.
class SignalHost : public Host {
  public:
    // The wave settings as they stand now. The core reads them once at the start of a write
    // and again after every processEvents(), the only moments at which they can change; what it
    // is given must stand until the next processEvents().
    virtual const WaveParameters& waveParameters() = 0;
};

}  // namespace tonemak
