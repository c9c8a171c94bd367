#pragma once

// The benchmark program's cases, registered by name, and the names the targets are read from.

#include <array>
#include <cstddef>

namespace tonemak::bench {

inline constexpr const char* kFloor = "Floor";
inline constexpr const char* kByteCopy = "ByteCopy";
inline constexpr const char* kWavFile = "WavFile";
inline constexpr const char* kWindowWavOut = "WindowWavOut";
inline constexpr const char* kWindowHexLoad = "WindowHexLoad";

// Bodies of 8, 16 and 32 KB and the largest one, as HEX files of 16-byte records.
inline constexpr std::array<std::size_t, 4> kHexBodySizes = {8'192, 16'384, 32'768, 64'437};

void registerCoreBenchmarks();
void registerWindowBenchmarks();  // only in a build with the window

}  // namespace tonemak::bench
