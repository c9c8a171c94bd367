#include "decoder/tape_decoder.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <tuple>
#include <utility>

#include "decoder/block_reader.h"
#include "decoder/edge_detector.h"
#include "decoder/turbo_reader.h"

namespace tonemak {

namespace {

constexpr double kHysteresis = 0.12;
constexpr double kHumCutHertz = 100;

// One way of reading the channel: an edge detector with its smoothing, and the block readers
// behind it (one for each kind of edge, or the machine's).
struct Lane {
    Lane(double rate, int width, double hysteresis, bool machineTiming, double delaySamples)
        : machine(machineTiming),
          detector(rate, width, hysteresis),
          readers{BlockReader(rate, machineTiming), BlockReader(rate, machineTiming)},
          sampler(delaySamples) {}

    template <typename Sample, typename Convert>
    void feed(std::span<const Sample> samples, Convert&& convert) {
        const auto onEdge = [this](const Edge& edge) {
            if (turbo)
                turbo->push(edge);
            if (machine) {
                sampler.push(edge, [this](const Pulse& pulse) { readers[0].push(pulse); });
                return;
            }
            rising.push(edge, [this](const Pulse& pulse) { readers[0].push(pulse); });
            falling.push(edge, [this](const Pulse& pulse) { readers[1].push(pulse); });
        };
        for (Sample sample : samples) detector.push(convert(sample), onEdge);
    }

    bool machine;
    bool humFiltered = false;  // reads the signal through the hum filter
    EdgeDetector detector;
    std::array<BlockReader, 2> readers;
    EdgeToEdge rising{true};
    EdgeToEdge falling{false};
    MachineSampler sampler;
    TurboReader* turbo = nullptr;  // the fast loader's cycles, read from this lane's edges
};

double programScore(const DecodedProgram& p) {
    return p.header.meanMargin + p.body.meanMargin;
}

bool betterProgram(const DecodedProgram& a, const DecodedProgram& b) {
    const auto blocks = [](const DecodedProgram& p) {
        return (p.header.status <= BlockStatus::Merged ? 1 : 0) +
               (p.body.status <= BlockStatus::Merged ? 1 : 0);
    };
    if (a.ok() != b.ok())
        return a.ok();
    if (blocks(a) != blocks(b))
        return blocks(a) > blocks(b);
    return programScore(a) > programScore(b);
}

double programStart(const DecodedProgram& p) {
    return p.header.status != BlockStatus::Missing ? p.header.startSeconds : p.body.startSeconds;
}

}  // namespace

std::vector<DecodedProgram> bestReadings(std::vector<DecodedProgram> readings) {
    std::stable_sort(readings.begin(), readings.end(), [](const auto& a, const auto& b) {
        return programStart(a) < programStart(b);
    });
    std::vector<DecodedProgram> chosen;
    for (DecodedProgram& p : readings) {
        // Readings of the same program start their blocks within a pulse or two of one another;
        // two programs are seconds apart.
        const auto same = [&p](const DecodedProgram& q) {
            const auto near = [](const BlockReport& a, const BlockReport& b) {
                return a.status != BlockStatus::Missing && b.status != BlockStatus::Missing &&
                       std::fabs(a.startSeconds - b.startSeconds) < 0.5;
            };
            return near(p.header, q.header) || near(p.body, q.body);
        };
        const auto it = std::find_if(chosen.begin(), chosen.end(), same);
        if (it == chosen.end()) {
            chosen.push_back(std::move(p));
        } else if (betterProgram(p, *it)) {
            *it = std::move(p);
        }
    }
    std::stable_sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
        return programStart(a) < programStart(b);
    });
    return chosen;
}

struct TapeDecoder::Impl {
    Impl(double rate, ReadTiming timing) : sampleRate(rate) {
        const double delay = timing.sampleDelayMicroseconds * 1e-6 * rate;
        if (timing.machine()) {
            lanes.emplace_back(rate, 1, 0.25, true, delay);
            lanes.front().turbo = &turbo;
            return;
        }
        // Hiss is best met by a moving average over about a quarter of a short pulse; the
        // pulses' length is not known before the leader, so three cover 600 to 3000 baud.
        // The hysteresis is an eighth of the level: more loses the short pulses of a signal
        // whose highs a recorder has cut, less lets hiss through.
        for (double seconds : {0.0, 0.000'12, 0.000'28}) {
            const int width = std::max(1, static_cast<int>(std::lround(seconds * rate)));
            if (width > EdgeDetector::kMaxWidth)
                continue;
            lanes.emplace_back(rate, width, kHysteresis, false, delay);
        }
        // The lane that reads the pulses as they are also reads them without the hum: the
        // filter costs the edges of a signal that is clean but strongly compressed a little of
        // their sureness, and the smoothed lanes still read that one as it was.
        lanes.front().humFiltered = true;
        lanes.front().turbo = &turbo;
    }

    // In pieces that stay in the cache while every lane reads them.
    template <typename Sample, typename Convert>
    void feed(std::span<const Sample> samples, Convert&& convert) {
        constexpr std::size_t kPiece = 4'096;
        for (std::size_t at = 0; at < samples.size(); at += kPiece)
            feedPiece(samples.subspan(at, std::min(kPiece, samples.size() - at)), convert);
        count += samples.size();
    }

    template <typename Sample, typename Convert>
    void feedPiece(std::span<const Sample> samples, Convert& convert) {
        const bool filter = lanes.front().humFiltered;
        raw.resize(samples.size());
        filtered.resize(filter ? samples.size() : 0);
        for (std::size_t i = 0; i < samples.size(); ++i) raw[i] = convert(samples[i]);
        if (filter) {
            for (std::size_t i = 0; i < samples.size(); ++i) filtered[i] = hum.push(raw[i]);
        }
        const std::span<const float> rawPiece(raw);
        const std::span<const float> filteredPiece(filtered);
        for (Lane& lane : lanes)
            lane.feed(lane.humFiltered ? filteredPiece : rawPiece,
                      [](float sample) { return sample; });
    }

    // The reader that got furthest, then read the most blocks, then read them furthest from
    // the threshold.
    const BlockReader& best() const {
        const BlockReader* best = &lanes.front().readers[0];
        const auto key = [](const BlockReader& r) {
            return std::tuple(r.progress(), r.okBlocks(), r.quality());
        };
        for (const Lane& lane : lanes) {
            for (const BlockReader& reader : lane.readers) {
                if (key(reader) > key(*best))
                    best = &reader;
            }
        }
        return *best;
    }

    // Every reader's programs, one for each place on the tape: the best reading of it.
    void choosePrograms() {
        std::vector<DecodedProgram> all;
        for (Lane& lane : lanes) {
            for (BlockReader& reader : lane.readers) {
                for (DecodedProgram& p : reader.programs()) all.push_back(std::move(p));
                reader.programs().clear();
            }
        }
        chosen = withFastLoaderPrograms(bestReadings(std::move(all)), turbo.takeReadings());
    }

    double sampleRate;
    TurboReader turbo{sampleRate};
    HumFilter hum{sampleRate, kHumCutHertz};
    std::vector<float> raw;
    std::vector<float> filtered;
    std::vector<Lane> lanes;
    std::vector<DecodedProgram> chosen;
    std::uint64_t count = 0;
    bool finished = false;
};

TapeDecoder::TapeDecoder(double sampleRate, ReadTiming timing)
    : impl_(std::make_unique<Impl>(sampleRate, timing)) {
    assert(sampleRate > 0);
}

TapeDecoder::~TapeDecoder() = default;

void TapeDecoder::feed(std::span<const float> samples) {
    impl_->feed(samples, [](float sample) { return sample; });
}

void TapeDecoder::feed(std::span<const std::int16_t> samples) {
    impl_->feed(samples, [](std::int16_t sample) {
        return static_cast<float>(sample) * (1.0f / 32'768.0f);
    });
}

void TapeDecoder::feed(std::span<const std::uint8_t> samples) {
    impl_->feed(samples, [](std::uint8_t sample) {
        return static_cast<float>(static_cast<int>(sample) - 128) * (1.0f / 128.0f);
    });
}

void TapeDecoder::finish() {
    if (impl_->finished)
        return;
    impl_->finished = true;
    const double end = static_cast<double>(impl_->count) / impl_->sampleRate;
    for (Lane& lane : impl_->lanes) {
        for (BlockReader& reader : lane.readers) reader.finish(end);
    }
    impl_->turbo.finish();
    impl_->choosePrograms();
}

std::vector<DecodedProgram> TapeDecoder::takePrograms() {
    return std::move(impl_->chosen);
}

std::string TapeDecoder::progressText() const {
    return impl_->best().progressText();
}

double TapeDecoder::sampleRate() const {
    return impl_->sampleRate;
}

std::uint64_t TapeDecoder::samplesRead() const {
    return impl_->count;
}

}  // namespace tonemak
