#include "signal/baud_rate.h"

#include "common/error.h"
#include "common/numeric.h"

namespace tonemak {

namespace {

// x * 1.5, which every conversion here divides by; 0 is a division by zero.
double timesOneAndAHalf(double x) {
    const double product = checkedFinite(x * 1.5);
    if (product == 0)
        throw Error(ErrorCode::DivisionByZero);
    return product;
}

}  // namespace

std::string shortPulseWidthText(std::string_view baudText) {
    const double b = NumericValue(baudText);
    const double w = checkedFinite(1'000'000.0 / timesOneAndAHalf(b));
    return formatFixed(w, 4);
}

std::string baudRateTextForWidth(std::string_view widthText) {
    // The width follows from the rate as 1,000,000 / (b x 1.5), so the rate from the width
    // by the same relation turned round.
    const double w = NumericValue(widthText);
    const double b = checkedFinite(1'000'000.0 / timesOneAndAHalf(w));
    return formatFixed(b, 3);
}

std::string highCompressBaudText(std::string_view baudText) {
    const double b = NumericValue(baudText);
    const double reciprocal = checkedFinite(1.0 / timesOneAndAHalf(b));
    const std::int16_t n = storeInt16(22'050.0 * reciprocal);
    if (n == 0)
        throw Error(ErrorCode::DivisionByZero);
    const double snapped = 1.0 / ((static_cast<double>(n) / 22'050.0) * 1.5);
    return formatDefault(snapped);
}

}  // namespace tonemak
