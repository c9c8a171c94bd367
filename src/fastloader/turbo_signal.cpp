#include "fastloader/turbo_signal.h"

#include <algorithm>
#include <string>

#include "common/error.h"

namespace tonemak {

namespace {

constexpr std::uint8_t kHigh = 255;
constexpr std::uint8_t kLow = 1;
constexpr std::uint8_t kSilence = 128;

void addCycles(std::vector<std::uint8_t>& symbols, std::uint8_t symbol, int count) {
    symbols.insert(symbols.end(), static_cast<std::size_t>(count), symbol);
}

// One block: filler, sync, the bytes (top two bits first) and their sum, high byte first.
void addBlock(std::vector<std::uint8_t>& symbols, const std::uint8_t* bytes, std::size_t count) {
    addCycles(symbols, 0, kFillerCycles);
    addCycles(symbols, 3, 1);
    unsigned sum = 0;
    const auto addByte = [&symbols](unsigned byte) {
        for (int shift = 6; shift >= 0; shift -= 2)
            symbols.push_back(static_cast<std::uint8_t>((byte >> shift) & 3));
    };
    for (std::size_t i = 0; i < count; ++i) {
        addByte(bytes[i]);
        sum += bytes[i];
    }
    addByte((sum >> 8) & 0xFF);
    addByte(sum & 0xFF);
}

}  // namespace

TurboTiming turboTiming(int sampleRate, MachineFamily family) {
    const bool fine = family != MachineFamily::Mz80K;
    switch (sampleRate) {
        case 44'100:
            return fine ? TurboTiming{44'100, 3, {7, 9, 11, 13}, 4'410, 11'025}
                        : TurboTiming{44'100, 3, {7, 10, 13, 16}, 4'410, 11'025};
        case 22'050:
            return fine ? TurboTiming{22'050, 2, {5, 6, 7, 8}, 2'205, 5'513}
                        : TurboTiming{22'050, 2, {4, 6, 8, 10}, 2'205, 5'513};
        default:
            throw Error(ErrorCode::InvalidPropertyValue,
                        "the fast loader's signal is written at 44100 or 22050 samples a second, "
                        "not " +
                            std::to_string(sampleRate));
    }
}

std::vector<std::uint8_t> turboSymbols(const TurboProgram& program) {
    std::vector<std::uint8_t> symbols;
    const std::size_t size = program.body.size();
    symbols.reserve(kLeaderCycles + kCalibrationCycles + size * 4 +
                    (size / kBlockBytes + 2) * (kFillerCycles + 9) + kFillerCycles);
    addCycles(symbols, 0, kLeaderCycles);
    addCycles(symbols, 3, kCalibrationCycles);
    const std::uint8_t header[kFirstBlockBytes] = {
        static_cast<std::uint8_t>(program.loadAdr & 0xFF),
        static_cast<std::uint8_t>(program.loadAdr >> 8),
        static_cast<std::uint8_t>(size & 0xFF),
        static_cast<std::uint8_t>((size >> 8) & 0xFF),
        static_cast<std::uint8_t>(program.execAdr & 0xFF),
        static_cast<std::uint8_t>(program.execAdr >> 8),
    };
    addBlock(symbols, header, kFirstBlockBytes);
    for (std::size_t at = 0; at < size; at += kBlockBytes)
        addBlock(symbols, program.body.data() + at, std::min(kBlockBytes, size - at));
    addCycles(symbols, 0, kFillerCycles);
    return symbols;
}

std::vector<std::uint8_t> turboSamples(const std::vector<std::uint8_t>& symbols,
                                       const TurboTiming& timing) {
    std::vector<std::uint8_t> samples;
    std::size_t total = static_cast<std::size_t>(timing.gapSamples + timing.tailSilenceSamples);
    for (std::uint8_t symbol : symbols)
        total += static_cast<std::size_t>(timing.cycleSamples[symbol]);
    samples.reserve(total);
    samples.insert(samples.end(), static_cast<std::size_t>(timing.gapSamples), kSilence);
    for (std::uint8_t symbol : symbols) {
        const int length = timing.cycleSamples[symbol];
        samples.insert(samples.end(), static_cast<std::size_t>(timing.highSamples), kHigh);
        samples.insert(samples.end(), static_cast<std::size_t>(length - timing.highSamples), kLow);
    }
    samples.insert(samples.end(), static_cast<std::size_t>(timing.tailSilenceSamples), kSilence);
    return samples;
}

}  // namespace tonemak
