#pragma once

#include <cstdint>

#include "common/host.h"

namespace tonemak {

// The wave settings as numbers: the shape and NumericValue of the volume and cut-level texts.
struct WaveValues {
    WaveShape shape = WaveShape::Sin;
    double volume = 100.0;
    double cutLevel = 100.0;

    friend bool operator==(const WaveValues&, const WaveValues&) = default;
};

// NumericValue of the parameter texts. May raise overflow (6) for an absurd decimal.
WaveValues waveValues(const WaveParameters& parameters);

// The sample value of one instant of a pulse at `phase` (0 the pulse's ideal start, 1 its end),
// on the 8-bit scale with 128 the mid level; not clipped (up to 512 at 300 percent volume).
// Raises overflow (6) only for enormous volumes or cut levels.
std::int32_t W(float phase, const WaveValues& wave);

}  // namespace tonemak
