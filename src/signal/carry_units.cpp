#include "signal/carry_units.h"

#include <algorithm>

namespace tonemak {

CarryUnits::CarryUnits(double shortLength, double longLength) {
    constexpr double kLimit = 1'125'899'906'842'624.0;  // 2^50
    if (!(shortLength >= 1 && shortLength < kLimit && longLength >= 1 && longLength < kLimit))
        return;
    // The exponent of each length: 2^exponent <= length < 2^(exponent + 1).
    const auto exponentOf = [](double length) {
        int exponent = 0;
        std::frexp(length, &exponent);
        return exponent - 1;
    };
    const int exponents[2] = {exponentOf(shortLength), exponentOf(longLength)};
    const int finest = std::min(exponents[0], exponents[1]);
    // In units a sum stays below 2^(coarsest + 2 + fraction); from 2^63 it would not fit.
    if (std::max(exponents[0], exponents[1]) - finest > kMostApart)
        return;
    fraction_ = static_cast<unsigned>(52 - finest);
    unit_ = std::ldexp(1.0, -static_cast<int>(fraction_));
    one_ = std::ldexp(1.0, static_cast<int>(fraction_));
    one64_ = std::uint64_t{1} << fraction_;
    const double lengths[2] = {shortLength, longLength};
    for (int i = 0; i < 2; ++i) {
        Lane& lane = lanes_[i];
        lane.length = static_cast<std::uint64_t>(lengths[i] * one_);
        const auto shift = static_cast<std::uint64_t>(exponents[i] - finest);
        lane.shift = shift;
        lane.boundary = std::uint64_t{1} << (exponents[i] + 1 + static_cast<int>(fraction_));
        lane.tie = shift >= 1 ? 1 : 0;
        lane.biasLow = shift >= 1 ? (std::uint64_t{1} << (shift - 1)) - 1 : 0;
        lane.biasStep = ((std::uint64_t{1} << shift) - 1) - lane.biasLow;
    }
    usable_ = true;
}

}  // namespace tonemak
