#pragma once

// The fast loader's machine code (loader.asm), assembled at origin 0 when Tonemak is built.

#include <array>
#include <cstdint>
#include <span>

namespace tonemak {

struct LoaderImage {
    std::span<const std::uint8_t> code;          // the bytes the loader's file carries
    std::span<const std::uint16_t> relocations;  // offsets of the words that hold its addresses
    std::uint16_t monitorReturn;                 // offset of the word: where a failed load goes
    std::array<std::uint16_t, 2> tablePage;      // offsets of the bytes: the table's page
    std::uint16_t workEnd;                       // code and working storage end here
    std::uint16_t thresholds;                    // offset of the three thresholds it sets
};

const LoaderImage& loaderImage();

}  // namespace tonemak
