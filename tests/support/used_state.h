#pragma once

#include <cstdint>
#include <string>

#include "image/tape_image.h"

namespace tonemak::testing {

// Fills the state a window holds after an earlier load, with every byte, field and text set,
// so that a load that changes too much, or too little, shows. Header-only: the fuzz targets use
// it without GoogleTest.
inline void makeUsed(TapeState& state, HeaderFields& fields, std::string& pathLine) {
    for (std::int64_t i = 0; i < TapeImage::kSize; ++i)
        state.image.set(i, static_cast<std::uint8_t>((i * 7 + 3) & 0xFF));
    state.ImageLength = 1000;
    state.BasePath = "/old/OLDGAME";
    state.HexText = "old\r";
    fields = {"AA", "OLD", "1234", "5678", "9ABC"};
    pathLine = "/old/OLDGAME.mzt";
}

}  // namespace tonemak::testing
