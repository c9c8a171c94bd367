#include "signal/tape_plan.h"

#include <algorithm>
#include <utility>

#include "common/error.h"
#include "common/numeric.h"
#include "signal/tape_format.h"

namespace tonemak {

std::int64_t bodyBytesLoaded(const TapeState& state) {
    return std::max<std::int64_t>(state.ImageLength - TapeImage::kHeaderSize, 0);
}

std::int64_t bodyBlockLength(const TapeState& state) {
    const std::int64_t size = state.image.at(TapeHeaderOffset::kSize) +
                              256 * std::int64_t{state.image.at(TapeHeaderOffset::kSize + 1)};
    const std::int64_t loaded = bodyBytesLoaded(state);
    if (size > loaded)
        throw Error(ErrorCode::InvalidPropertyValue,
                    "the header's Size " + hexFixed(size, 4) + " is more than the " +
                        std::to_string(loaded) + (loaded == 1 ? " body byte" : " body bytes") +
                        " loaded");
    return size;
}

namespace {

TapeSection leaderSection(const TapeLeader& leader) {
    return {"Start pulse preparation", PulseRunList{{{PulseKind::Short, leader.shortPulses},
                                                     {PulseKind::Long, leader.markLongPulses},
                                                     {PulseKind::Short, leader.markShortPulses}}}};
}

TapeSection copyGapSection() {
    return {"", PulseRunList{{{PulseKind::Short, kCopyGapShortPulses}}}};
}

}  // namespace

TapePlan stockTapePlan(const TapeState& state, bool copies) {
    const std::int64_t bodyLength = bodyBlockLength(state);
    const std::span<const std::uint8_t> image(state.image.bytes());
    const ByteBlock header{image.first(static_cast<std::size_t>(kHeaderBlockBytes)),
                           kHeaderBlockBytes};
    // Bytes of a Size beyond the image are sent until the first of them is missing.
    const auto from = static_cast<std::size_t>(TapeImage::kHeaderSize);
    const ByteBlock body{
        image.subspan(from, std::min(static_cast<std::size_t>(bodyLength), image.size() - from)),
        bodyLength, true, TapeImage::kHeaderSize, true};

    TapePlan plan;
    std::vector<TapeSection>& s = plan.sections;
    s.push_back({"Space preparation", Silence{kSilenceBeforeHeader}});
    s.push_back(leaderSection(kHeaderLeader));
    s.push_back({"Header preparation", header});
    if (copies) {
        s.push_back(copyGapSection());
        s.push_back({"", header});
    }
    s.push_back({"Space preparation", Silence{kSilenceBeforeBody}});
    s.push_back(leaderSection(kBodyLeader));
    // The copy shows its progress again: it is the same block, sent a second time.
    s.push_back({"Data body preparation", body});
    if (copies) {
        s.push_back(copyGapSection());
        s.push_back({"", body});
    }
    s.push_back({"Space preparation", Silence{kSilenceAfterBody}});
    return plan;
}

}  // namespace tonemak
