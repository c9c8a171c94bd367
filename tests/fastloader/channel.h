#pragma once

// A model of what lies between the WAV and the machine's tape input: the player's speed,
// white noise, a low-pass before the comparator, the comparator's threshold off the middle
// and a signal that may come inverted. It turns samples into the instants, in seconds of
// play, at which the comparator's output changes.

#include <cstdint>
#include <vector>

namespace tonemak::test {

struct ChannelConditions {
    double speed = 1.0;          // 1.05: the tape plays 5 % fast
    double noiseDb = 0;          // white noise this many dB below the signal; 0: none
    double thresholdOffset = 0;  // in parts of full scale (the lowest to the highest sample)
    double lowPassHz = 0;        // a second-order Butterworth low-pass; 0: none
    bool inverted = false;
    std::uint32_t noiseSeed = 1;
};

class ComparatorOutput {
  public:
    ComparatorOutput(const std::vector<std::uint8_t>& samples, int sampleRate,
                     const ChannelConditions& conditions);

    // The comparator's output `seconds` after the first sample; calls must not go back in
    // time by more than the last change.
    bool levelAt(double seconds);
    double duration() const { return duration_; }

  private:
    std::vector<double> edges_;  // instants of the changes
    bool firstLevel_ = false;
    std::size_t next_ = 0;  // the first change not yet passed
    double duration_ = 0;
};

}  // namespace tonemak::test
