// A tape signal written to memory from a short image with fuzzed parameter texts: the baud rate,
// the shape, the volume and the cut level, and a second set of settings that the host switches
// to after a given pass of event processing, as a panel edited during a write would. The pulse
// lengths fail only with division by zero (11) or overflow (6), the length count only with
// overflow; a finished write is exactly as long as the count says, its two size fields match its
// length and the template holds them, and its bytes are the plain path's; a write that fails
// raises overflow (from W), stays within the count and leaves the template as it was.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_sink.h"
#include "common/error.h"
#include "common/host.h"
#include "fuzz_support.h"
#include "image/tape_image.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {
namespace {

// Longer signals only make each run slower; they take no path that shorter ones do not.
constexpr std::int64_t kLongestSignal = 2'000'000;
constexpr std::size_t kLongestBody = 48;
constexpr std::int64_t kComparedSignal = 400'000;

class SwitchingHost : public SignalHost {
  public:
    SwitchingHost(WaveParameters first, WaveParameters second, int switchAt)
        : first_(std::move(first)), second_(std::move(second)), switchAt_(switchAt) {}

    void showStatus(const std::string&) override {}
    void processEvents() override { ++events_; }
    const WaveParameters& waveParameters() override {
        return events_ >= switchAt_ ? second_ : first_;
    }

  private:
    WaveParameters first_;
    WaveParameters second_;
    int switchAt_;
    int events_ = 0;
};

WaveParameters parameters(FuzzedDataProvider& in) {
    WaveParameters p;
    p.shape = in.PickValueInArray({WaveShape::Sin, WaveShape::Square, WaveShape::Rectangle});
    p.volume = in.ConsumeRandomLengthString(12);
    p.cutLevel = in.ConsumeRandomLengthString(12);
    return p;
}

std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

bool allSilence(const std::vector<std::uint8_t>& bytes, std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count; ++i) {
        if (bytes[i] != 128)
            return false;
    }
    return true;
}

}  // namespace
}  // namespace tonemak

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tonemak;
    FuzzedDataProvider in(data, size);
    const std::string baud = in.ConsumeRandomLengthString(24);
    const WaveParameters first = parameters(in);
    const WaveParameters second = parameters(in);
    const int switchAt = in.ConsumeIntegralInRange(0, 64);
    const bool completedBefore = in.ConsumeBool();
    const auto earlierLength = in.ConsumeIntegralInRange<std::int32_t>(44, 1'000'000);

    TapeState state;
    const std::vector<std::uint8_t> header = in.ConsumeBytes<std::uint8_t>(128);
    for (std::size_t i = 0; i < header.size(); ++i)
        state.image.set(static_cast<std::int64_t>(i), header[i]);
    const std::vector<std::uint8_t> body = in.ConsumeBytes<std::uint8_t>(kLongestBody);
    for (std::size_t k = 0; k < body.size(); ++k)
        state.image.set(128 + static_cast<std::int64_t>(k), body[k]);
    state.ImageLength =
        in.ConsumeIntegralInRange<std::int32_t>(0, 128 + static_cast<std::int32_t>(body.size()));

    PulseLengths lengths;
    try {
        lengths = pulseLengths(baud);
    } catch (const Error& e) {
        TONEMAK_FUZZ_CHECK(e.number() == 11 || e.number() == 6);
        return 0;
    }
    std::int64_t expected = 0;
    try {
        expected = signalLength(state, lengths);
    } catch (const Error& e) {
        TONEMAK_FUZZ_CHECK(e.number() == 6 || e.number() == 380);
        if (e.number() == 380) {
            // A Size beyond the body loaded is refused before the first byte.
            WavHeaderTemplate unused;
            SwitchingHost host(first, second, switchAt);
            MemorySink sink;
            try {
                writeTapeSignal(state, lengths, unused, host, sink);
                TONEMAK_FUZZ_CHECK(false);
            } catch (const Error& again) {
                TONEMAK_FUZZ_CHECK(again.number() == 380 && sink.bytes().empty());
            }
        }
        return 0;
    }
    TONEMAK_FUZZ_CHECK(expected >= 44 + 22'050 + 22'050 + 44'100);
    if (expected > kLongestSignal)
        return -1;  // not worth keeping in the corpus

    WavHeaderTemplate headerTemplate;
    if (completedBefore)
        headerTemplate.patchSizes(earlierLength);
    const WavHeaderTemplate templateBefore = headerTemplate;
    SwitchingHost host(first, second, switchAt);
    MemorySink sink;
    const std::vector<std::uint8_t>& bytes = sink.bytes();
    try {
        writeTapeSignal(state, lengths, headerTemplate, host, sink);
    } catch (const Error& e) {
        TONEMAK_FUZZ_CHECK(e.number() == 6);
        TONEMAK_FUZZ_CHECK(headerTemplate.bytes() == templateBefore.bytes());
        TONEMAK_FUZZ_CHECK(static_cast<std::int64_t>(bytes.size()) <= expected);
        return 0;
    }

    TONEMAK_FUZZ_CHECK(static_cast<std::int64_t>(bytes.size()) == expected);
    const auto length = static_cast<std::uint32_t>(expected);
    TONEMAK_FUZZ_CHECK(u32At(bytes, 4) == length - 8);    // RIFF chunk size
    TONEMAK_FUZZ_CHECK(u32At(bytes, 40) == length - 44);  // data chunk size
    for (std::size_t i = 0; i < 44; ++i) {
        TONEMAK_FUZZ_CHECK(headerTemplate.bytes()[i] == bytes[i]);
        if ((i < 4 || i > 7) && i < 40)
            TONEMAK_FUZZ_CHECK(bytes[i] == WavHeaderTemplate().bytes()[i]);
    }
    TONEMAK_FUZZ_CHECK(allSilence(bytes, 44, 22'050));
    TONEMAK_FUZZ_CHECK(allSilence(bytes, bytes.size() - 44'100, 44'100));

    // Every shortcut of the writer gives the plain path's bytes: W afresh for every sample and
    // the carries in doubles, pulse by pulse. (For the shorter signals: the plain path is slow.)
    if (expected <= kComparedSignal) {
        WavHeaderTemplate plainTemplate = templateBefore;
        SwitchingHost plainHost(first, second, switchAt);
        MemorySink plain;
        writeTapeSignal(state, lengths, plainTemplate, plainHost, plain, WEvaluation::EverySample);
        TONEMAK_FUZZ_CHECK(plain.bytes() == bytes);
    }
    return 0;
}
