#include "decoder/block_copy.h"

#include <span>

namespace tonemak {

bool BlockCopy::checksumPasses(const std::vector<std::uint8_t>& bytes) {
    const std::size_t data = bytes.size() - kChecksumSize;
    const std::uint32_t stored = static_cast<std::uint32_t>(bytes[data]) << 8 | bytes[data + 1];
    return blockChecksum(std::span(bytes.data(), data)) == stored;
}

SettledBlock settle(BlockCopy& first, std::optional<BlockCopy>& second) {
    SettledBlock result;
    BlockReport& report = result.report;
    report.copiesRead = second ? 2 : 1;
    report.startSeconds = first.startSeconds;
    const BlockCopy* chosen = nullptr;
    std::vector<std::uint8_t> merged;
    if (first.passes()) {
        report.status = BlockStatus::Clean;
        chosen = &first;
        report.copiesDiffer = second && second->passes() && second->bytes != first.bytes;
    } else if (second && second->passes()) {
        report.status = BlockStatus::FromCopy;
        report.failedAtSeconds.push_back(first.failureSeconds());
        chosen = &*second;
    } else {
        report.failedAtSeconds.push_back(first.failureSeconds());
        if (second)
            report.failedAtSeconds.push_back(second->failureSeconds());
        report.status = BlockStatus::Failed;
        // Each byte from the copy whose pulses lay further from the threshold there; bytes a
        // copy never reached count as unsure as can be.
        const std::size_t length = first.expected;
        if (second && length >= kChecksumSize && length != kUnknownLength) {
            merged.resize(length);
            for (std::size_t i = 0; i < length; ++i) {
                const float a = i < first.bytes.size() ? first.margins[i] : -1.0f;
                const float b = i < second->bytes.size() ? second->margins[i] : -1.0f;
                if (a < 0 && b < 0) {
                    merged.clear();
                    break;
                }
                merged[i] = a >= b ? first.bytes[i] : second->bytes[i];
            }
            if (!merged.empty() && BlockCopy::checksumPasses(merged))
                report.status = BlockStatus::Merged;
        }
        if (report.status == BlockStatus::Failed) {
            // The bytes of the copy that got further, for whoever wants to look at them.
            chosen = second && second->bytes.size() > first.bytes.size() ? &*second : &first;
        }
    }
    report.meanMargin =
        chosen ? chosen->meanMargin() : 0.5 * (first.meanMargin() + second->meanMargin());
    const std::vector<std::uint8_t>& bytes = chosen ? chosen->bytes : merged;
    std::size_t data = bytes.size();
    if (chosen == nullptr || chosen->complete)
        data = data >= kChecksumSize ? data - kChecksumSize : 0;
    result.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(data));
    return result;
}

}  // namespace tonemak
