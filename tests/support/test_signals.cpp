#include "support/test_signals.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "common/byte_sink.h"
#include "signal/tape_signal_writer.h"
#include "support/fixed_signal_host.h"

namespace tonemak::testing {

namespace {

// A small, seeded generator that gives the same numbers with every standard library.
class Random {
  public:
    explicit Random(std::uint32_t seed) : state_(seed * 2'654'435'761u + 0x9E37'79B9u) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    double uniform() { return (static_cast<double>(next()) + 0.5) / 4'294'967'296.0; }
    double gaussian() {
        const double u = uniform();
        const double v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
    }

  private:
    std::uint32_t state_;
};

float clip(double value) {
    return static_cast<float>(std::clamp(value, -1.0, 1.0));
}

}  // namespace

TapeState makeProgram(std::size_t bodyLength, std::uint32_t seed, const std::string& name) {
    TapeState state;
    char size[8];
    std::snprintf(size, sizeof size, "%04zX", bodyLength);
    HED_SET(HeaderFields{"01", name, size, "1200", "1200"}, state.image);
    Random random(seed);
    for (std::size_t i = 0; i < bodyLength; ++i)
        state.image.set(128 + static_cast<std::int64_t>(i),
                        static_cast<std::uint8_t>(random.next()));
    state.ImageLength = static_cast<std::int32_t>(128 + bodyLength);
    return state;
}

std::vector<std::uint8_t> imageBytes(const TapeState& state) {
    const auto& bytes = state.image.bytes();
    return {bytes.begin(), bytes.begin() + state.ImageLength};
}

std::vector<std::uint8_t> writerWav(const TapeState& state, const SignalSettings& settings) {
    FixedSignalHost host(WaveParameters{settings.shape, settings.volume, settings.cutLevel});
    WavHeaderTemplate headerTemplate;
    MemorySink sink;
    SignalOptions options;
    options.copies = settings.copies;
    writeTapeSignal(state, pulseLengths(settings.baud), headerTemplate, host, sink, options);
    return sink.bytes();
}

Audio wavSamples(const std::vector<std::uint8_t>& wav) {
    Audio audio;
    audio.samples.reserve(wav.size());
    for (std::size_t i = 44; i < wav.size(); ++i)
        audio.samples.push_back(static_cast<float>(static_cast<int>(wav[i]) - 128) / 128.0f);
    return audio;
}

namespace {

// Sine pulses laid onto the sample grid with the fraction carried, like the writer's.
class PulseTrain {
  public:
    PulseTrain(double shortLength, Audio& audio) : short_(shortLength), audio_(audio) {}

    void pulse(double length) {
        const double n = std::floor(length + carry_);
        for (int k = 0; k < static_cast<int>(n); ++k) {
            const double phase = (k - carry_) / length;
            audio_.samples.push_back(
                static_cast<float>(0.99 * std::sin(2 * std::numbers::pi * phase)));
        }
        carry_ = length + carry_ - n;
    }
    void shortPulse(double damage = 0) { pulse(short_ * (1 + 0.5 * damage)); }
    void longPulse(double damage = 0) { pulse(2 * short_ * (1 - 0.25 * damage)); }
    void silence(std::size_t samples) {
        audio_.samples.insert(audio_.samples.end(), samples, 0.0f);
    }
    double seconds() const { return static_cast<double>(audio_.samples.size()) / audio_.rate; }

    void byte(std::uint8_t value, double damage, int damagedBit) {
        longPulse();
        for (int bit = 7; bit >= 0; --bit) {
            const double amount = bit == damagedBit ? damage : 0.0;
            if ((value >> bit) & 1)
                longPulse(amount);
            else
                shortPulse(amount);
        }
    }

  private:
    double short_;
    double carry_ = 0;
    Audio& audio_;
};

}  // namespace

Audio tapeWithCopies(const std::vector<TapeState>& programs, double baud, bool copies,
                     const std::vector<Damage>& damage, std::vector<BlockTimes>* times,
                     const TapeLayout& layout) {
    Audio audio;
    PulseTrain train(22'050.0 / (1.5 * baud), audio);
    const auto silence = static_cast<std::size_t>(layout.silenceSeconds * audio.rate);
    train.silence(silence);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const std::vector<std::uint8_t> image = imageBytes(programs[p]);
        BlockTimes at;
        for (int part = 0; part < 2; ++part) {
            const bool body = part == 1;
            const int longs = body ? 20 : 40;
            for (int i = 0; i < (body ? layout.bodyLeader : layout.headerLeader); ++i)
                train.shortPulse();
            for (int i = 0; i < longs; ++i) train.longPulse();
            for (int i = 0; i < longs; ++i) train.shortPulse();
            if (layout.machineLong)
                train.longPulse();
            else
                train.shortPulse();
            std::vector<std::uint8_t> block(body ? image.begin() + 128 : image.begin(),
                                            body ? image.end() : image.begin() + 128);
            unsigned ones = 0;
            for (std::uint8_t b : block) ones += static_cast<unsigned>(std::popcount(b));
            block.push_back(static_cast<std::uint8_t>((ones >> 8) & 0xFF));
            block.push_back(static_cast<std::uint8_t>(ones & 0xFF));
            for (int copy = 0; copy < (copies ? 2 : 1); ++copy) {
                if (copy == 1) {
                    for (int i = 0; i < 256; ++i) train.shortPulse();
                    if (layout.machineLong)
                        train.longPulse();
                }
                (body ? at.bodyStart : at.headerStart)[copy] = train.seconds();
                for (std::size_t i = 0; i < block.size(); ++i) {
                    double amount = 0;
                    int bit = -1;
                    std::uint8_t value = block[i];
                    for (const Damage& d : damage) {
                        if (d.program != static_cast<int>(p) || d.body != body || d.copy != copy ||
                            d.byte != i)
                            continue;
                        if (d.value >= 0)
                            value = static_cast<std::uint8_t>(d.value);
                        else {
                            amount = d.amount;
                            bit = d.bit;
                        }
                    }
                    train.byte(value, amount, bit);
                }
                train.longPulse();
                (body ? at.bodyEnd : at.headerEnd)[copy] = train.seconds();
            }
            train.silence(silence);
        }
        if (times)
            times->push_back(at);
    }
    train.silence(silence);
    return audio;
}

Audio gain(Audio audio, double decibels) {
    const double factor = std::pow(10.0, decibels / 20.0);
    for (float& s : audio.samples) s = clip(s * factor);
    return audio;
}

Audio invert(Audio audio) {
    for (float& s : audio.samples) s = -s;
    return audio;
}

Audio dcOffset(Audio audio, double fraction) {
    for (float& s : audio.samples) s = clip(s + fraction);
    return audio;
}

Audio whiteNoise(Audio audio, double snrDecibels, std::uint32_t seed) {
    double sum = 0;
    std::size_t count = 0;
    for (float s : audio.samples) {
        if (s != 0) {
            sum += static_cast<double>(s) * s;
            ++count;
        }
    }
    const double signalRms = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    const double noiseRms = signalRms / std::pow(10.0, snrDecibels / 20.0);
    Random random(seed);
    for (float& s : audio.samples) s = clip(s + noiseRms * random.gaussian());
    return audio;
}

namespace {

// One biquad section (the audio cookbook's two-pole Butterworth), run once forward.
Audio biquad(Audio audio, double hertz, bool low) {
    const double w = 2 * std::numbers::pi * hertz / audio.rate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;  // Q = 1 / sqrt 2
    const double cosw = std::cos(w);
    const double b0 = low ? (1 - cosw) / 2 : (1 + cosw) / 2;
    const double b1 = low ? 1 - cosw : -(1 + cosw);
    const double b2 = b0;
    const double a0 = 1 + alpha;
    const double a1 = -2 * cosw;
    const double a2 = 1 - alpha;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float& s : audio.samples) {
        const double x = s;
        const double y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        s = clip(y);
    }
    return audio;
}

// The recording read at fractional positions by cubic (Catmull-Rom) interpolation: plain, and
// good enough for signals far below the Nyquist frequency, as every one here is.
template <typename Position>
Audio interpolate(const Audio& audio, double rate, std::size_t count, Position&& position) {
    Audio out;
    out.rate = rate;
    out.samples.reserve(count);
    const auto size = static_cast<std::ptrdiff_t>(audio.samples.size());
    const auto at = [&](std::ptrdiff_t i) -> double {
        return i < 0 || i >= size ? 0.0 : audio.samples[static_cast<std::size_t>(i)];
    };
    for (std::size_t n = 0; n < count; ++n) {
        const double t = position(n);
        const auto i = static_cast<std::ptrdiff_t>(std::floor(t));
        const double f = t - static_cast<double>(i);
        const double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        const double value =
            p1 +
            0.5 * f *
                (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0)));
        out.samples.push_back(clip(value));
    }
    return out;
}

}  // namespace

Audio lowPass(Audio audio, double hertz) {
    return biquad(std::move(audio), hertz, true);
}

Audio highPass(Audio audio, double hertz) {
    return biquad(std::move(audio), hertz, false);
}

Audio resample(const Audio& audio, double rate) {
    const double step = audio.rate / rate;
    const auto count = static_cast<std::size_t>(static_cast<double>(audio.samples.size()) / step);
    return interpolate(audio, rate, count,
                       [step](std::size_t n) { return static_cast<double>(n) * step; });
}

Audio speed(const Audio& audio, double factor) {
    const auto count = static_cast<std::size_t>(static_cast<double>(audio.samples.size()) / factor);
    return interpolate(audio, audio.rate, count,
                       [factor](std::size_t n) { return static_cast<double>(n) * factor; });
}

Audio wow(const Audio& audio, double depth, double hertz) {
    // The position is the integral of the speed 1 + depth x sin(2 pi f t).
    const double w = 2 * std::numbers::pi * hertz / audio.rate;
    const auto count =
        static_cast<std::size_t>(static_cast<double>(audio.samples.size()) / (1 + depth));
    return interpolate(audio, audio.rate, count, [w, depth](std::size_t n) {
        const double t = static_cast<double>(n);
        return t + depth * (1 - std::cos(w * t)) / w;
    });
}

Audio dropOut(Audio audio, double atSeconds, double seconds) {
    const auto from = static_cast<std::size_t>(std::max(0.0, atSeconds * audio.rate));
    const auto to = std::min(audio.samples.size(),
                             static_cast<std::size_t>((atSeconds + seconds) * audio.rate));
    for (std::size_t i = from; i < to; ++i) audio.samples[i] = 0;
    return audio;
}

std::vector<std::int16_t> toInt16(const Audio& audio) {
    std::vector<std::int16_t> out;
    out.reserve(audio.samples.size());
    for (float s : audio.samples)
        out.push_back(static_cast<std::int16_t>(
            std::clamp(std::lround(static_cast<double>(s) * 32'767.0), -32'768L, 32'767L)));
    return out;
}

namespace {

struct MemoryOut {
    std::vector<std::uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t outLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryOut*>(user)->bytes.size());
}
sf_count_t outSeek(sf_count_t offset, int whence, void* user) {
    auto* out = static_cast<MemoryOut*>(user);
    if (whence == SEEK_SET)
        out->position = offset;
    else if (whence == SEEK_CUR)
        out->position += offset;
    else
        out->position = static_cast<sf_count_t>(out->bytes.size()) + offset;
    return out->position;
}
sf_count_t outRead(void* buffer, sf_count_t count, void* user) {
    auto* out = static_cast<MemoryOut*>(user);
    const auto size = static_cast<sf_count_t>(out->bytes.size());
    const sf_count_t n = std::clamp<sf_count_t>(size - out->position, 0, count);
    std::memcpy(buffer, out->bytes.data() + out->position, static_cast<std::size_t>(n));
    out->position += n;
    return n;
}
sf_count_t outWrite(const void* buffer, sf_count_t count, void* user) {
    auto* out = static_cast<MemoryOut*>(user);
    const auto end = static_cast<std::size_t>(out->position + count);
    if (out->bytes.size() < end)
        out->bytes.resize(end);
    std::memcpy(out->bytes.data() + out->position, buffer, static_cast<std::size_t>(count));
    out->position += count;
    return count;
}
sf_count_t outTell(void* user) {
    return static_cast<MemoryOut*>(user)->position;
}

}  // namespace

std::vector<std::uint8_t> soundFile(const Audio& audio, int format, int channels,
                                    const Audio* second) {
    SF_VIRTUAL_IO io{outLength, outSeek, outRead, outWrite, outTell};
    MemoryOut out;
    SF_INFO info{};
    info.samplerate = static_cast<int>(audio.rate);
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    if (file == nullptr)
        throw std::runtime_error(std::string("libsndfile: ") + sf_strerror(nullptr));
    std::vector<float> frames;
    frames.reserve(audio.samples.size() * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < audio.samples.size(); ++i) {
        frames.push_back(audio.samples[i]);
        for (int c = 1; c < channels; ++c)
            frames.push_back(second && i < second->samples.size() ? second->samples[i] : 0.0f);
    }
    sf_writef_float(file, frames.data(), static_cast<sf_count_t>(audio.samples.size()));
    sf_close(file);
    return out.bytes;
}

}  // namespace tonemak::testing
