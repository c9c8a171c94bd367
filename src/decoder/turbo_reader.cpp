#include "decoder/turbo_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fastloader/turbo_signal.h"

namespace tonemak {

namespace {

// Leader cycles last less than this: the machines' own pulses at 1200 baud last 556 us and
// more, the loader's shortest 227 us at most.
constexpr double kLongestLeaderCycleSeconds = 400e-6;
constexpr std::size_t kLeaderCycles = 256;  // how many must agree before a leader is taken
constexpr std::size_t kMeasured = 64;

// The instants, in samples, of the rising edges through the middle level, between samples
// on a straight line; a small band around the middle keeps noise from making edges.
std::vector<double> risingEdges(std::span<const float> samples) {
    constexpr float kBand = 0.05f;
    std::vector<double> edges;
    bool high = false;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const float v = samples[i];
        if (!high && v > kBand) {
            high = true;
            // where the wave crossed the middle, on the way up
            std::size_t j = i;
            while (j > 1 && samples[j - 1] > 0 && samples[j - 1] <= kBand) --j;
            const float a = samples[j - 1], b = samples[j];
            const double fraction = b != a ? (0 - a) / (b - a) : 0;
            edges.push_back(static_cast<double>(j - 1) + std::clamp(fraction, 0.0, 1.0));
        } else if (high && v < -kBand) {
            high = false;
        }
    }
    return edges;
}

std::string at(double sample, double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", sample / rate);
    return text;
}

class CycleReader {
  public:
    CycleReader(const std::vector<double>& edges, double rate) : edges_(edges), rate_(rate) {}

    bool more() const { return next_ + 1 < edges_.size(); }
    double cycle() {
        const double length = edges_[next_ + 1] - edges_[next_];
        ++next_;
        return length;
    }
    double where() const { return next_ < edges_.size() ? edges_[next_] : 0; }
    std::size_t position() const { return next_; }
    void seek(std::size_t position) { next_ = position; }
    double rate() const { return rate_; }

  private:
    const std::vector<double>& edges_;
    double rate_;
    std::size_t next_ = 0;
};

struct Thresholds {
    double t1 = 0, t2 = 0, t3 = 0;
    int symbol(double cycle) const { return (cycle >= t1) + (cycle >= t2) + (cycle >= t3); }
};

// A leader and its calibration run from the reader's place on; the thresholds, the reader
// after the run's first cycle that is not long.
bool findCalibration(CycleReader& in, Thresholds& thresholds) {
    const double longest = kLongestLeaderCycleSeconds * in.rate();
    std::vector<double> run;
    while (in.more()) {
        const double c = in.cycle();
        if (c > longest || (!run.empty() && std::abs(c - run.back()) > 0.25 * run.back())) {
            // a long cycle after a whole leader starts the calibration run
            if (run.size() >= kLeaderCycles && c >= 1.5 * run.back()) {
                double m0 = 0;
                for (std::size_t i = run.size() - kMeasured; i < run.size(); ++i) m0 += run[i];
                m0 /= kMeasured;
                std::vector<double> longs{c};
                while (in.more() && longs.size() < 2 * kMeasured) {
                    const double l = in.cycle();
                    if (l < 1.5 * m0)
                        break;
                    longs.push_back(l);
                }
                if (longs.size() == 2 * kMeasured) {
                    double m3 = 0;
                    for (std::size_t i = kMeasured; i < longs.size(); ++i) m3 += longs[i];
                    m3 /= kMeasured;
                    const double d = (m3 - m0) / 6;
                    thresholds = {m0 + d, (m0 + m3) / 2, m3 - d};
                    return true;
                }
            }
            run.clear();
            if (c > longest)
                continue;
        }
        run.push_back(c);
    }
    return false;
}

// One block after its filler and sync: `count` bytes and the two of their sum.
bool readBlock(CycleReader& in, const Thresholds& t, std::size_t count,
               std::vector<std::uint8_t>& bytes) {
    while (in.more() && t.symbol(in.cycle()) >= 2) {
    }  // the calibration run's rest
    while (in.more() && t.symbol(in.cycle()) < 2) {
    }  // the filler, up to the sync
    unsigned sum = 0;
    std::vector<std::uint8_t> block;
    for (std::size_t k = 0; k < count + 2; ++k) {
        unsigned byte = 0;
        for (int s = 0; s < 4; ++s) {
            if (!in.more())
                return false;
            byte = byte << 2 | static_cast<unsigned>(t.symbol(in.cycle()));
        }
        block.push_back(static_cast<std::uint8_t>(byte));
        if (k < count)
            sum += byte;
    }
    const unsigned check = static_cast<unsigned>(block[count]) << 8 | block[count + 1];
    block.resize(count);
    bytes.insert(bytes.end(), block.begin(), block.end());
    return check == (sum & 0xFFFF);
}

}  // namespace

TurboReading readTurboSignal(std::span<const float> samples, double sampleRate) {
    const std::vector<double> edges = risingEdges(samples);
    CycleReader in(edges, sampleRate);
    TurboReading reading;
    Thresholds thresholds;
    while (findCalibration(in, thresholds)) {
        reading.found = true;
        const std::size_t resume = in.position();
        std::vector<std::uint8_t> header;
        if (!readBlock(in, thresholds, 6, header)) {
            reading.failure = "the fast loader's header block at " + at(in.where(), sampleRate) +
                              " failed its sum";
            in.seek(resume);
            continue;
        }
        reading.loadAdr = static_cast<std::uint16_t>(header[0] | header[1] << 8);
        const std::size_t size = static_cast<std::size_t>(header[2] | header[3] << 8);
        reading.execAdr = static_cast<std::uint16_t>(header[4] | header[5] << 8);
        reading.body.clear();
        const std::size_t blocks = (size + kBlockBytes - 1) / kBlockBytes;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t count = std::min(kBlockBytes, size - b * kBlockBytes);
            if (!readBlock(in, thresholds, count, reading.body)) {
                reading.failure = "block " + std::to_string(b + 1) + " of " +
                                  std::to_string(blocks) + " of the fast loader's signal, at " +
                                  at(in.where(), sampleRate) + ", failed its sum";
                return reading;
            }
        }
        reading.ok = true;
        reading.failure.clear();
        return reading;
    }
    if (!reading.found)
        reading.failure = "no fast loader's leader found";
    return reading;
}

}  // namespace tonemak
