#include "audio/play_signal.h"

#include <algorithm>
#include <cstdio>

#include "audio/player.h"
#include "common/byte_sink.h"
#include "common/numeric.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {

namespace {

constexpr std::int64_t kWavHeaderLength = 44;

}  // namespace

PlaySignal renderPlaySignal(TapeState& state, const HeaderFields& fields, std::string_view baudText,
                            SignalHost& host, const SignalOptions& options) {
    HED_SET(fields, state.image);
    const PulseLengths lengths = pulseLengths(baudText);
    // Counting the pulses first refuses a signal too long to hold (overflow 6), and a Size beyond
    // the body (380), before any of it is made.
    const BodyPositions body = bodyPositions(state, lengths, options);

    MemorySink sink;
    WavHeaderTemplate headerTemplate;
    writeTapeSignal(state, lengths, headerTemplate, host, sink, options);
    const std::vector<std::uint8_t>& file = sink.bytes();

    PlaySignal signal;
    signal.samples.assign(file.begin() + kWavHeaderLength, file.end());
    // Positions are 1-based file positions; samples begin after the header.
    signal.bodyBegin = body.begin - 1 - kWavHeaderLength;
    signal.bodyEnd = body.end - kWavHeaderLength;
    return signal;
}

std::string playTime(std::int64_t samples) {
    const std::int64_t seconds = std::max<std::int64_t>(samples, 0) / kPlaySampleRate;
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(
            text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

std::string playStatus(std::int64_t position, const PlaySignal& signal) {
    const auto length = static_cast<std::int64_t>(signal.samples.size());
    double share;
    if (position >= signal.bodyEnd)
        share = 1.0;
    else if (position <= signal.bodyBegin)
        share = 0.0;
    else
        share = static_cast<double>(position - signal.bodyBegin) /
                static_cast<double>(signal.bodyEnd - signal.bodyBegin);
    return "Playing " + playTime(position) + " / " + playTime(length) + ", body " +
           formatFixed(share * 100.0, 1) + "%";
}

}  // namespace tonemak
