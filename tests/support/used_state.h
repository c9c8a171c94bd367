#pragma once

#include <cstdint>

#include "image/tape_image.h"

namespace tonemak::testing {

// The program a window holds after an earlier load, with every byte and text set, so that a load
// that changes too much, or too little, shows. Header-only: the fuzz targets use it without
// GoogleTest.
inline TapeState usedState() {
    TapeState state;
    for (std::int64_t i = 0; i < TapeImage::kSize; ++i)
        state.image.set(i, static_cast<std::uint8_t>((i * 7 + 3) & 0xFF));
    state.ImageLength = 1000;
    state.BasePath = "/old/OLDGAME";
    state.HexText = "old\r";
    return state;
}

}  // namespace tonemak::testing
