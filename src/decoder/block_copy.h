#pragma once

// The decision between a block's copies: the bytes of each as read, how sure each byte was,
// and what the block is taken to hold.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "decoder/tape_decoder.h"
#include "signal/tape_format.h"

namespace tonemak {

// The block layout is the tape format's (signal/tape_format.h); these are its figures as sizes.
constexpr std::size_t kHeaderBytes = static_cast<std::size_t>(kHeaderBlockBytes);
constexpr std::size_t kChecksumSize = static_cast<std::size_t>(kChecksumBytes);
// A body of unknown length (its header was lost) is read until the signal breaks off.
constexpr std::size_t kUnknownLength = 65'535 + kChecksumSize + 1;

// A block copy as read: its bytes (checksum included) and how sure each byte is.
struct BlockCopy {
    std::vector<std::uint8_t> bytes;
    std::vector<float> margins;  // the least distance from the threshold among the byte's pulses
    std::size_t expected = 0;    // bytes the block should hold, checksum included
    bool complete = false;
    double startSeconds = 0;
    double firstErrorSeconds = -1;  // a start pulse that was short, or where the signal broke off
    double weakestSeconds = -1;     // the byte nearest to the threshold
    float weakestMargin = std::numeric_limits<float>::max();
    double marginSum = 0;
    std::size_t pulses = 0;

    double meanMargin() const { return pulses ? marginSum / static_cast<double>(pulses) : 0.0; }

    bool passes() const {
        if (!complete || bytes.size() < kChecksumSize)
            return false;
        return checksumPasses(bytes);
    }
    double failureSeconds() const {
        if (firstErrorSeconds >= 0)
            return firstErrorSeconds;
        return weakestSeconds >= 0 ? weakestSeconds : startSeconds;
    }

    // The block's last two bytes, high byte first, are the others' checksum (blockChecksum).
    static bool checksumPasses(const std::vector<std::uint8_t>& bytes);
};

struct SettledBlock {
    std::vector<std::uint8_t> bytes;  // without the checksum
    BlockReport report;
};

// Decides a block from its one or two copies: the first if it passes its checksum, else the
// second, else each byte from the copy surer of it if that passes; failing all, the bytes of
// the copy that got further.
SettledBlock settle(BlockCopy& first, std::optional<BlockCopy>& second);

}  // namespace tonemak
