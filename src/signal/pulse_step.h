#pragma once

// Inside the signal room: where a pulse falls on the sample grid, the arithmetic that the writer
// and the length count share.

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tonemak {

// Where one pulse of ideal length `length` falls on the sample grid when its ideal start lies
// `carry` samples after the next sample instant: `count` = floor(length + carry) samples (none
// when 0 or less) and the carry handed to the next pulse. The writer and the length count
// both go through this, so that they cannot disagree.
struct PulseSpan {
    double count;
    double carryAfter;
};

// std::floor, without its call for the sums a pulse makes: a positive double below 2^52 has its
// floor exactly in an integer. Zeros of either sign and everything else go to std::floor, so
// the result is std::floor's to the bit.
inline double pulseFloor(double x) {
    if (x > 0 && x < 4'503'599'627'370'496.0)
        return static_cast<double>(static_cast<std::int64_t>(x));
    return std::floor(x);
}

inline PulseSpan pulseSpan(double length, double carry) {
    const double count = pulseFloor(length + carry);
    return {count, (length + carry) - count};
}

// The whole number that `sum` has reached of `whole`, `whole1` = whole + 1 and `whole2` =
// whole + 2, for a sum from whole to whole2. Which one it is depends on the carry, which is as
// good as random to the processor: a branch on it would be guessed wrong at about every other
// pulse, so the choice is made by masks where SSE2 is at hand (GCC turns the plain comparisons
// into a branch). Both ways are compiled wherever SSE2 is, so that the tests hold each to the
// other.
inline double pickWholeScalar(double sum, double whole, double whole1, double whole2) {
    double count = whole;
    count = sum >= whole1 ? whole1 : count;
    count = sum >= whole2 ? whole2 : count;
    return count;
}

#if defined(__SSE2__)
inline double pickWholeSse2(double sum, double whole, double whole1, double whole2) {
    const __m128d s = _mm_set_sd(sum);
    const __m128d one = _mm_cmpge_sd(s, _mm_set_sd(whole1));
    const __m128d two = _mm_cmpge_sd(s, _mm_set_sd(whole2));
    __m128d count =
        _mm_or_pd(_mm_and_pd(one, _mm_set_sd(whole1)), _mm_andnot_pd(one, _mm_set_sd(whole)));
    count = _mm_or_pd(_mm_and_pd(two, _mm_set_sd(whole2)), _mm_andnot_pd(two, count));
    return _mm_cvtsd_f64(count);
}
#endif

inline double pickWhole(double sum, double whole, double whole1, double whole2) {
#if defined(__SSE2__)
    return pickWholeSse2(sum, whole, whole1, whole2);
#else
    return pickWholeScalar(sum, whole, whole1, whole2);
#endif
}

// pulseSpan for one length, with the floor of the length worked out beforehand. Each pulse's
// carry waits for the one before, so this sum and floor are the one chain that cannot overlap
// with anything; for a carry from 0 to below 1 the floor of the sum is one of three known whole
// numbers, picked by two comparisons instead of a conversion to an integer and back. Same
// numbers as pulseSpan to the bit.
class PulseStep {
  public:
    explicit PulseStep(double length)
        : length_(length),
          // From 1 the sum has no bits below 2^-52, and below 2^50 the three wholes are exact.
          simple_(length >= 1 && length < 1'125'899'906'842'624.0),
          whole_(simple_ ? std::floor(length) : 0),
          whole1_(whole_ + 1),
          whole2_(whole_ + 2),
          step_(1.0 / length) {}

    double length() const { return length_; }
    // The phase step of the pulse routine, 1 / length.
    double step() const { return step_; }

    PulseSpan span(double carry) const {
        if (simple_ && carry >= 0 && carry < 1) {
            // length <= sum < whole + 2 before rounding, so whole <= sum <= whole + 2 after it.
            const double sum = length_ + carry;
            const double count = pick(sum);
            return {count, sum - count};
        }
        return pulseSpan(length_, carry);
    }

  private:
    double pick(double sum) const { return pickWhole(sum, whole_, whole1_, whole2_); }

    double length_;
    bool simple_;
    double whole_;
    double whole1_;
    double whole2_;
    double step_;
};

}  // namespace tonemak
