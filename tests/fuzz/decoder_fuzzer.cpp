// The decoder fed with fuzzed samples: a leading byte picks the encoding (unsigned 8-bit, 16-bit
// or float) and whether a machine's sampling instant decides, a second the sample rate, a third
// where the samples are cut into two pieces; the rest are the samples. Whatever comes in, the
// decoder ends, and what it reports holds together: every program has its 128 header bytes, a
// readable one its header's Size of body bytes, a block's copies are one or two, and every
// place it names lies within the recording.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "decoder/recording.h"
#include "decoder/tape_decoder.h"
#include "fuzz_support.h"

namespace tonemak {
namespace {

constexpr double kRates[] = {8'000, 11'025, 22'050, 44'100, 48'000, 96'000, 192'000, 1'000};

void checkBlock(const BlockReport& block, double seconds) {
    if (block.status == BlockStatus::Missing)
        return;
    TONEMAK_FUZZ_CHECK(block.copiesRead == 1 || block.copiesRead == 2);
    TONEMAK_FUZZ_CHECK(block.startSeconds >= 0 && block.startSeconds <= seconds);
    TONEMAK_FUZZ_CHECK(block.failedAtSeconds.size() <= static_cast<std::size_t>(block.copiesRead));
    for (double at : block.failedAtSeconds) TONEMAK_FUZZ_CHECK(at >= 0 && at <= seconds + 0.001);
    TONEMAK_FUZZ_CHECK((block.status == BlockStatus::Failed) == !block.failedAtSeconds.empty() ||
                       block.status == BlockStatus::FromCopy ||
                       block.status == BlockStatus::Merged);
    TONEMAK_FUZZ_CHECK(!block.copiesDiffer || block.status == BlockStatus::Clean);
}

}  // namespace
}  // namespace tonemak

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tonemak;
    if (size < 3)
        return 0;
    const int encoding = data[0] & 3;
    const ReadTiming timing{(data[0] & 4) ? 355.0 : 0.0};
    const double rate = kRates[data[1] & 7];
    const std::span<const std::uint8_t> samples(data + 3, size - 3);

    RecordingDecoder decoder(rate, 1, timing);
    const std::size_t cut = samples.size() * data[2] / 255;
    for (const auto piece : {samples.first(cut), samples.subspan(cut)}) {
        if (piece.size() < 4)
            continue;
        if (encoding == 1) {
            std::vector<std::int16_t> values(piece.size() / 2);
            std::memcpy(values.data(), piece.data(), values.size() * 2);
            decoder.feed(std::span<const std::int16_t>(values));
        } else if (encoding == 2) {
            std::vector<float> values(piece.size() / 4);
            std::memcpy(values.data(), piece.data(), values.size() * 4);
            // Not-a-number and infinities come from a broken file, not a recorder.
            for (float& v : values) {
                if (!std::isfinite(v))
                    v = 0;
            }
            decoder.feed(std::span<const float>(values));
        } else {
            std::vector<float> values;
            values.reserve(piece.size());
            for (std::uint8_t b : piece)
                values.push_back((static_cast<float>(b) - 128.0f) / 128.0f);
            decoder.feed(std::span<const float>(values));
        }
    }
    const RecordingReport report = decoder.finish();
    TONEMAK_FUZZ_CHECK(!report.progressText.empty());
    for (const DecodedProgram& program : report.programs) {
        TONEMAK_FUZZ_CHECK(program.image.size() >= 128);
        checkBlock(program.header, report.seconds);
        checkBlock(program.body, report.seconds);
        if (program.ok()) {
            const std::size_t bodySize =
                static_cast<std::size_t>(program.image[18]) | std::size_t{program.image[19]} << 8;
            TONEMAK_FUZZ_CHECK(program.image.size() == 128 + bodySize);
        }
        TONEMAK_FUZZ_CHECK(!programReport(program).empty());
        TONEMAK_FUZZ_CHECK(!programSummary(program).empty());
    }
    return 0;
}
