#pragma once

// The fast loader: Z80 code of our own (loader.asm) that the machine's monitor loads as an
// ordinary machine-code file, the first on the tape, and which then reads the program from
// the rest of the tape in an encoding of its own (turbo_signal.h), several times faster.
// Here: which programs it takes, where the loader goes in memory and its bytes for there.

#include <cstdint>
#include <span>
#include <vector>

#include "image/tape_image.h"
#include "machines/machines.h"

namespace tonemak {

// Below this the monitor keeps its work area and stack; the monitor starts a program only
// at this address or above.
constexpr std::uint16_t kLowestProgramAddress = 0x1200;
// Video RAM and the machine's ports from here on: the loader stays below.
constexpr std::uint32_t kLoaderMemoryEnd = 0xD000;

// What the fast loader puts in place and starts.
struct TurboProgram {
    std::uint16_t loadAdr = 0;
    std::uint16_t execAdr = 0;
    std::vector<std::uint8_t> body;  // Size bytes

    // One past the last byte the loader writes for the program: the last block's two check
    // bytes land just after it.
    std::uint32_t writtenEnd() const {
        return std::uint32_t{loadAdr} + static_cast<std::uint32_t>(body.size()) + 2;
    }
};

// Where the loader goes: its code and working storage from `code`, the table of symbols
// it builds in a page of its own from `table`.
struct LoaderPlacement {
    std::uint16_t code = 0;
    std::uint16_t table = 0;  // a multiple of 256

    friend bool operator==(const LoaderPlacement&, const LoaderPlacement&) = default;
};

// The program of the image as the fast loader takes it: Type, LoadAdr, Size and ExecAdr
// from the header bytes (as HED_SET stored them), the body's first Size bytes. Raises
// invalid property value (380) with the reason for a program that is no machine-code
// program (Type 01; BASIC's programs are loaded by BASIC's own command), one that loads
// below 1200h (over the monitor's work area) and one that leaves the loader no room; and as
// bodyBlockLength does for a Size beyond the bytes loaded.
TurboProgram turboProgram(const TapeState& state);

// The bytes the loader takes from its placement's `code`: its code and working storage.
std::uint16_t loaderFootprint();

// The highest placement below video RAM that keeps clear of the program's bytes, the two
// after them and the monitor's area; nullopt-like failure as in turboProgram (380) when
// there is none.
LoaderPlacement placeLoader(const TurboProgram& program);

// The loader's file body for `placement` on `machine`: its code, moved there, the table's
// page set, and a failed load's way back to that machine's monitor. `machine` must support
// the fast loader.
std::vector<std::uint8_t> loaderCode(const LoaderPlacement& placement, const Machine& machine);

// Whether `body` is the loader's file body, wherever it was placed and for whichever machine.
bool isLoaderCode(std::span<const std::uint8_t> body);

// Where each family's monitor has its command loop, to which a failed load returns.
std::uint16_t monitorCommandLoop(MachineFamily family);

}  // namespace tonemak
