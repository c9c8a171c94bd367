#pragma once

// Names kept as the program's documents give them (src/README.md says how): OnesCount.

// The machines' own tape format, described once: what the writer lays down and what a decoder
// expects. Every figure here is in pulses, bytes or samples of the 22,050-a-second signal; the
// pulse lengths themselves come from the baud rate (pulseLengths). The writer and its length
// count walk a TapePlan (tape_plan.h) built from these figures.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/tape_image.h"

namespace tonemak {

// A long pulse lasts as long as two short ones; a reader tells them apart at 1.5.
inline constexpr double kLongPulseInShortPulses = 2.0;

// What comes before a block: a run of short pulses, then the tape mark that tells the header
// block from the body block, long pulses and then short ones, the last of which ends the mark.
struct TapeLeader {
    std::int32_t shortPulses;
    std::int32_t markLongPulses;
    std::int32_t markShortPulses;  // the mark's long pulses and one more
};
inline constexpr TapeLeader kHeaderLeader{22'000, 40, 41};
inline constexpr TapeLeader kBodyLeader{11'000, 20, 21};

// The short pulses that the machines' own recorders put between a block and its copy.
inline constexpr std::int32_t kCopyGapShortPulses = 256;

// The silences of a signal, in samples at the mid level.
inline constexpr std::uint8_t kSilenceSample = 128;
inline constexpr std::int32_t kSilenceBeforeHeader = 22'050;  // one second
inline constexpr std::int32_t kSilenceBeforeBody = 22'050;
inline constexpr std::int32_t kSilenceAfterBody = 44'100;  // two seconds

// The blocks, in this order, each followed by its copy when copies are written: the header
// block (the image's first TapeImage::kHeaderSize bytes, fields at TapeHeaderOffset), then the
// body block (Size bytes, the header's word at TapeHeaderOffset::kSize, from the image's byte
// TapeImage::kHeaderSize on).
inline constexpr std::int64_t kHeaderBlockBytes = TapeImage::kHeaderSize;

// A block's bytes: each a long pulse, then its eight bits from the highest, a long pulse for a 1
// and a short one for a 0. After them the checksum, two bytes sent the same way, high first, and
// a long pulse that ends the block.
inline constexpr int kPulsesPerByte = 9;
inline constexpr std::int64_t kChecksumBytes = 2;

// The number of 1 bits in each byte value. A table: without the processor's own instruction
// (not in the baseline of x86-64), std::popcount is a library call.
inline constexpr std::array<std::uint8_t, 256> kOneBits = [] {
    std::array<std::uint8_t, 256> ones{};
    for (std::size_t i = 1; i < ones.size(); ++i)
        ones[i] = static_cast<std::uint8_t>(ones[i / 2] + (i & 1));
    return ones;
}();

// The checksum rule: the count of 1 bits in the block's bytes, modulo 65,536 (the checksum's
// own bits are not counted).
inline constexpr std::int32_t kChecksumModulus = 65'536;
constexpr std::uint16_t checksumOf(std::int64_t OnesCount) {
    return static_cast<std::uint16_t>(OnesCount % kChecksumModulus);
}
constexpr std::uint16_t blockChecksum(std::span<const std::uint8_t> bytes) {
    std::int64_t OnesCount = 0;
    for (std::uint8_t byte : bytes) OnesCount += kOneBits[byte];
    return checksumOf(OnesCount);
}

}  // namespace tonemak
