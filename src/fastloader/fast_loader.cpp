#include "fastloader/fast_loader.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "common/error.h"
#include "common/numeric.h"
#include "fastloader/loader_image.h"

namespace tonemak {

namespace {

std::uint16_t headerWordAt(const TapeImage& image, std::int64_t index) {
    return static_cast<std::uint16_t>(image.at(index) | (image.at(index + 1) << 8));
}

std::string hex4(std::uint32_t value) {
    return hexFixed(value, 4) + "h";
}

bool overlaps(std::uint32_t begin, std::uint32_t end, std::uint32_t otherBegin,
              std::uint32_t otherEnd) {
    return begin < otherEnd && otherBegin < end;
}

std::int64_t bodyBytes(const TapeState& state) {
    const std::int64_t size = headerWordAt(state.image, 18);
    const std::int64_t loaded =
        std::max<std::int64_t>(state.ImageLength - TapeImage::kHeaderSize, 0);
    if (size > loaded)
        throw Error(ErrorCode::InvalidPropertyValue,
                    "the header's Size " + hex4(static_cast<std::uint32_t>(size)) +
                        " is more than the " + std::to_string(loaded) +
                        (loaded == 1 ? " body byte" : " body bytes") + " loaded");
    return size;
}

}  // namespace

std::uint16_t loaderFootprint() {
    return loaderImage().workEnd;
}

TurboProgram turboProgram(const TapeState& state) {
    const TapeImage& image = state.image;
    if (image.at(0) != 0x01)
        throw Error(ErrorCode::InvalidPropertyValue,
                    "the fast loader takes machine-code programs (type 01) only; this one is "
                    "type " +
                        hexFixed(image.at(0), 2) +
                        ", which the machine loads with its own command");
    TurboProgram program;
    program.loadAdr = headerWordAt(image, 20);
    program.execAdr = headerWordAt(image, 22);
    if (program.loadAdr < kLowestProgramAddress)
        throw Error(ErrorCode::InvalidPropertyValue,
                    "the fast loader loads nothing below 1200h, the monitor's work area; this "
                    "program loads at " +
                        hex4(program.loadAdr));
    const std::int64_t size = bodyBytes(state);
    program.body.reserve(static_cast<std::size_t>(size));
    for (std::int64_t i = 0; i < size; ++i)
        program.body.push_back(image.at(TapeImage::kHeaderSize + i));
    placeLoader(program);  // refuses a program that leaves the loader no room
    return program;
}

LoaderPlacement placeLoader(const TurboProgram& program) {
    const std::uint32_t programBegin = program.loadAdr;
    const std::uint32_t programEnd = program.writtenEnd();
    const std::uint32_t footprint = loaderFootprint();
    const auto isFree = [&](std::uint32_t begin, std::uint32_t end) {
        return begin >= kLowestProgramAddress && end <= kLoaderMemoryEnd &&
               !overlaps(begin, end, programBegin, programEnd);
    };
    // The table first, in the highest free page; then the code, as high as it goes.
    for (std::uint32_t table = kLoaderMemoryEnd - 256; table >= kLowestProgramAddress;
         table -= 256) {
        if (!isFree(table, table + 256))
            continue;
        for (std::uint32_t code = kLoaderMemoryEnd - footprint; code >= kLowestProgramAddress;
             --code) {
            if (isFree(code, code + footprint) &&
                !overlaps(code, code + footprint, table, table + 256))
                return {static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(table)};
        }
    }
    throw Error(ErrorCode::InvalidPropertyValue,
                "no room for the fast loader beside this program (from " + hex4(programBegin) +
                    " to " + hex4(programEnd - 1) + " with its last check bytes): it needs " +
                    std::to_string(footprint) + " bytes and a page of 256 between 1200h and " +
                    "CFFFh");
}

bool isLoaderCode(std::span<const std::uint8_t> body) {
    const LoaderImage& image = loaderImage();
    if (body.size() != image.code.size())
        return false;
    std::vector<bool> placed(body.size());
    for (std::uint16_t at : image.relocations) placed[at] = placed[at + 1u] = true;
    placed[image.monitorReturn] = placed[image.monitorReturn + 1u] = true;
    for (std::uint16_t at : image.tablePage) placed[at] = true;
    for (std::size_t i = 0; i < body.size(); ++i)
        if (!placed[i] && body[i] != image.code[i])
            return false;
    return true;
}

std::uint16_t monitorCommandLoop(MachineFamily family) {
    switch (family) {
        case MachineFamily::Mz80K:
            return 0x0082;
        case MachineFamily::Mz700:
            return 0x00AD;
        case MachineFamily::Mz80B:
            break;
    }
    assert(!"the MZ-80B family has no fast loader");
    return 0;
}

std::vector<std::uint8_t> loaderCode(const LoaderPlacement& placement, const Machine& machine) {
    assert(machine.turbo);
    assert(placement.table % 256 == 0);
    const LoaderImage& image = loaderImage();
    std::vector<std::uint8_t> code(image.code.begin(), image.code.end());
    const auto putWord = [&code](std::size_t at, std::uint32_t value) {
        code[at] = static_cast<std::uint8_t>(value & 0xFF);
        code[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    };
    for (std::uint16_t at : image.relocations)
        putWord(at, std::uint32_t{code[at]} + (std::uint32_t{code[at + 1]} << 8) + placement.code);
    putWord(image.monitorReturn, monitorCommandLoop(machine.family));
    for (std::uint16_t at : image.tablePage)
        code[at] = static_cast<std::uint8_t>(placement.table >> 8);
    return code;
}

}  // namespace tonemak
