#include "fastloader/channel.h"

#include <cmath>
#include <numbers>

namespace tonemak::test {

namespace {

// A small, fixed generator, so that every run of the tests meets the same noise.
class NoiseSource {
  public:
    explicit NoiseSource(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}

    // Normal deviates by Box and Muller.
    double gaussian() {
        const double u1 = (static_cast<double>(next() >> 11) + 1.0) / 9007199254740993.0;
        const double u2 = static_cast<double>(next() >> 11) / 9007199254740992.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

  private:
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::uint64_t state_;
};

}  // namespace

ComparatorOutput::ComparatorOutput(const std::vector<std::uint8_t>& samples, int sampleRate,
                                   const ChannelConditions& conditions) {
    // Playing the file faster is playing its samples at a higher rate.
    const double rate = sampleRate * conditions.speed;
    std::vector<double> x(samples.size());
    double power = 0;
    std::size_t loud = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        x[i] = (samples[i] - 128.0) / 128.0;
        if (samples[i] != 128) {
            power += x[i] * x[i];
            ++loud;
        }
    }
    if (conditions.noiseDb > 0 && loud > 0) {
        const double sigma = std::sqrt(power / static_cast<double>(loud)) *
                             std::pow(10.0, -conditions.noiseDb / 20.0);
        NoiseSource noise(conditions.noiseSeed);
        for (double& v : x) v += sigma * noise.gaussian();
    }
    if (conditions.lowPassHz > 0) {
        // Bilinear transform with the corner prewarped, Q = 1/sqrt(2).
        const double k = std::tan(std::numbers::pi * conditions.lowPassHz / rate);
        const double q = std::numbers::sqrt2 / 2;
        const double norm = 1 / (1 + k / q + k * k);
        const double b0 = k * k * norm, b1 = 2 * b0, b2 = b0;
        const double a1 = 2 * (k * k - 1) * norm, a2 = (1 - k / q + k * k) * norm;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    // Full scale is the range from -1 to +1, twice the amplitude.
    const double threshold = 2.0 * conditions.thresholdOffset;
    // Between samples the player's output moves in a straight line.
    const auto above = [&](double v) { return (v > threshold) != conditions.inverted; };
    firstLevel_ = x.empty() ? false : above(x[0]);
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (above(x[i]) == above(x[i - 1]))
            continue;
        const double fraction = (threshold - x[i - 1]) / (x[i] - x[i - 1]);
        edges_.push_back((static_cast<double>(i - 1) + fraction) / rate);
    }
    duration_ = static_cast<double>(x.size()) / rate;
}

bool ComparatorOutput::levelAt(double seconds) {
    while (next_ < edges_.size() && edges_[next_] <= seconds) ++next_;
    while (next_ > 0 && edges_[next_ - 1] > seconds) --next_;
    return firstLevel_ != (next_ % 2 == 1);
}

}  // namespace tonemak::test
