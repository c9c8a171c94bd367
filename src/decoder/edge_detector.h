#pragma once

// The first stage of the decoder: samples to edges, edges to pulses. Everything here runs once
// a sample, so it stays in the header where the lanes that drive it can inline it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tonemak {

// A high-pass filter ahead of the edge detectors, two poles (Butterworth) at `hertz`: mains hum
// of 50 or 60 Hz from a ground loop, which can be as strong as the signal and takes its
// crossings away, is taken down to a quarter at 100 Hz, while the slowest pulses (about 450 Hz
// at 600 baud) keep their edges where they were.
class HumFilter {
  public:
    HumFilter(double sampleRate, double hertz) {
        const double w = 2 * 3.141'592'653'589'793 * hertz / sampleRate;
        const double alpha = std::sin(w) / std::sqrt(2.0);
        const double c = std::cos(w);
        const double a0 = 1 + alpha;
        b0_ = (1 + c) / 2 / a0;
        b1_ = -(1 + c) / a0;
        a1_ = -2 * c / a0;
        a2_ = (1 - alpha) / a0;
    }

    float push(float sample) {
        const double x = sample;
        // Direct form I, b2 equal to b0: all but the last product is known before the output
        // before it, so that one sample waits on the next for one product and one sum.
        const double ahead = b0_ * (x + x2_) + b1_ * x1_ - a2_ * y2_;
        const double y = ahead - a1_ * y1_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return static_cast<float>(y);
    }

  private:
    double b0_, b1_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// One rising or falling crossing of the mid level, at a fractional sample position.
struct Edge {
    double time;
    bool rising;
};

// Finds the crossings of the signal through its own mid level. The mid level (the DC offset)
// and the level are followed as the recording goes, and a crossing counts only once the signal
// has gone on to a fraction of its level beyond it, so that hiss near the mid level makes no
// edges; the crossing's time is still that of the mid level, interpolated between samples.
//
// A moving average over `width` samples can go first: it takes hiss away from slow pulses and
// delays every edge alike, so the lengths stay as they were.
class EdgeDetector {
  public:
    static constexpr int kMaxWidth = 64;

    EdgeDetector(double sampleRate, int width, double hysteresis)
        : hysteresisFraction_(hysteresis),
          dcCoefficient_(coefficient(sampleRate, 0.020)),
          attackCoefficient_(coefficient(sampleRate, 0.000'2)),
          decayCoefficient_(coefficient(sampleRate, 0.030)),
          width_(std::clamp(width, 1, kMaxWidth)) {}

    template <typename OnEdge>
    void push(float sample, OnEdge&& onEdge) {
        double x = sample;
        if (width_ > 1) {
            sum_ += x - window_[static_cast<std::size_t>(slot_)];
            window_[static_cast<std::size_t>(slot_)] = static_cast<float>(x);
            slot_ = slot_ + 1 == width_ ? 0 : slot_ + 1;
            // The running sum is taken afresh now and then, so that rounding cannot build up.
            if (slot_ == 0 && ++rounds_ == 1'024) {
                rounds_ = 0;
                sum_ = 0;
                for (int i = 0; i < width_; ++i) sum_ += window_[static_cast<std::size_t>(i)];
            }
            x = sum_ / width_;
        }
        if (first_) {
            dc_ = x;
            first_ = false;
        }
        dc_ += dcCoefficient_ * (x - dc_);
        const double y = x - dc_;
        const double magnitude = std::fabs(y);
        if (magnitude > level_) {
            level_ += attackCoefficient_ * (magnitude - level_);
        } else {
            level_ -= decayCoefficient_ * level_;
        }
        const double hysteresis = std::max(hysteresisFraction_ * level_, kFloor);
        const double position = static_cast<double>(index_);
        if (high_) {
            if (y < 0 && previous_ >= 0)
                crossing_ = position - 1 + previous_ / (previous_ - y);
            if (y < -hysteresis) {
                high_ = false;
                onEdge(Edge{crossing_, false});
            }
        } else {
            if (y >= 0 && previous_ < 0)
                crossing_ = position - 1 + previous_ / (previous_ - y);
            if (y > hysteresis) {
                high_ = true;
                onEdge(Edge{crossing_, true});
            }
        }
        previous_ = y;
        ++index_;
    }

    std::uint64_t samples() const { return index_; }

  private:
    static double coefficient(double sampleRate, double seconds) {
        return 1.0 - std::exp(-1.0 / (sampleRate * seconds));
    }

    // Below about -60 dB of full scale nothing counts: the quantisation steps of silence.
    static constexpr double kFloor = 0.000'5;

    double hysteresisFraction_;
    double dcCoefficient_;
    double attackCoefficient_;
    double decayCoefficient_;
    int width_;
    std::array<float, kMaxWidth> window_{};
    double sum_ = 0;
    int slot_ = 0;
    int rounds_ = 0;
    double dc_ = 0;
    double level_ = 0;
    double previous_ = 0;
    double crossing_ = 0;
    bool high_ = false;
    bool first_ = true;
    std::uint64_t index_ = 0;
};

// One pulse as the block reader sees it: where it starts, how long it lasts (to the start of
// the next one), and, when a machine's timing decides, what the machine read.
struct Pulse {
    double time;
    double length;
    int machineLong = -1;      // -1: decided by length; 0 short; 1 long
    double machineMargin = 0;  // samples between the sampling instant and the nearest edge
};

// Pulses measured from one kind of edge to the next of the same kind. Of the two kinds, the
// one at which the writer started its pulses gives their exact lengths; the other kind puts
// a pulse and a half at every change between short and long, and its blocks fail.
class EdgeToEdge {
  public:
    explicit EdgeToEdge(bool rising) : rising_(rising) {}

    template <typename OnPulse>
    void push(const Edge& edge, OnPulse&& onPulse) {
        if (edge.rising != rising_)
            return;
        if (have_)
            onPulse(Pulse{last_, edge.time - last_});
        last_ = edge.time;
        have_ = true;
    }

  private:
    bool rising_;
    bool have_ = false;
    double last_ = 0;
};

// Pulses as a machine's monitor reads them: it waits for a rising edge, looks at the level a
// fixed time later (high: a long pulse), and then waits for the next rising edge after that
// instant. A short pulse that is too short lets the instant fall into the next pulse.
class MachineSampler {
  public:
    explicit MachineSampler(double delaySamples) : delay_(delaySamples) {}

    template <typename OnPulse>
    void push(const Edge& edge, OnPulse&& onPulse) {
        if (pending_ && edge.time > rise_ + delay_) {
            const double instant = rise_ + delay_;
            read(rise_, high_ ? 1 : 0, std::min(instant - lastEdge_, edge.time - instant), onPulse);
            pending_ = false;
            searchFrom_ = instant;
        }
        high_ = edge.rising;
        lastEdge_ = edge.time;
        if (edge.rising && !pending_ && edge.time > searchFrom_) {
            pending_ = true;
            rise_ = edge.time;
        }
    }

  private:
    // The pulse is handed on once the next one has begun, so that its length is known.
    template <typename OnPulse>
    void read(double start, int isLong, double margin, OnPulse&& onPulse) {
        if (haveHeld_)
            onPulse(Pulse{held_.time, start - held_.time, held_.machineLong, held_.machineMargin});
        held_ = Pulse{start, 0, isLong, margin};
        haveHeld_ = true;
    }

    double delay_;
    bool pending_ = false;
    double rise_ = 0;
    double searchFrom_ = -1;
    bool high_ = false;
    double lastEdge_ = 0;
    bool haveHeld_ = false;
    Pulse held_{};
};

}  // namespace tonemak
