#pragma once

// The images every benchmark works on, and the plain path's output to check results against.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/tape_image.h"
#include "signal/wave_parameters.h"

namespace tonemak::bench {

using Bytes = std::vector<std::uint8_t>;

// The largest body an image holds: 64,437 bytes of a fixed pseudo-random sequence, the same on
// every machine (std::mt19937 is fixed by the standard).
const Bytes& largestBody();

// The first `size` bytes of the largest body.
Bytes bodyOf(std::size_t size);

// The header fields a drop of a body named `name`.dat shows: Type 01, Name `name`, Size the
// body length, LoadAdr and ExecAdr 0000.
HeaderFields datFields(const std::string& name, std::size_t bodySize);

// The tape state that dropping `body` as `name`.dat from `folder` leaves, HED_SET included.
TapeState datState(const Bytes& body, const std::string& name, const std::filesystem::path& folder);

// Intel HEX text of `body` at address 0: data records of 16 bytes with their checksums, each
// line ended by CR LF, and the end record.
std::string hexTextOf(const Bytes& body);

// True when the image holds `body` from index 128 on and ImageLength ends right after it.
bool loadedBody(const TapeState& tape, const Bytes& body);

// A folder of the system's temporary folder for the benchmarks' files, removed at exit.
const std::filesystem::path& benchFolder();

Bytes readWholeFile(const std::filesystem::path& path);
void writeWholeFile(const std::filesystem::path& path, const Bytes& bytes);
void writeWholeFile(const std::filesystem::path& path, const std::string& text);

// What the writer gives for `state` with W evaluated at every sample, the plain way: the bytes
// every conversion benchmark must match.
Bytes plainSignal(const TapeState& state, const std::string& baudText,
                  const WaveParameters& parameters);

}  // namespace tonemak::bench
