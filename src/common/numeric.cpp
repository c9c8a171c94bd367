#include "common/numeric.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/error.h"

namespace tonemak {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool startsHex(std::string_view s) {
    return s.size() >= 2 && s[0] == '&' && (s[1] == 'h' || s[1] == 'H');
}

// Parses a decimal number text that has already been checked for form. Out-of-range
// magnitudes are an overflow; values too small for a double become zero of their sign.
double parseDecimal(std::string_view number) {
    bool negative = false;
    if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
        negative = number[0] == '-';
        number.remove_prefix(1);
    }
    double value = 0.0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                     std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Either far too large or far too small: decide by the decimal exponent.
        long long intDigits = 0;
        long long leadingFractionZeros = 0;
        std::size_t i = 0;
        while (i < number.size() && number[i] == '0') ++i;
        while (i < number.size() && isDigit(number[i])) {
            ++intDigits;
            ++i;
        }
        if (intDigits == 0 && i < number.size() && number[i] == '.') {
            ++i;
            while (i < number.size() && number[i] == '0') {
                ++leadingFractionZeros;
                ++i;
            }
        }
        std::size_t e = number.find_first_of("eE");
        long long exponent = 0;
        if (e != std::string_view::npos) {
            std::string_view digits = number.substr(e + 1);
            bool expNegative = !digits.empty() && digits[0] == '-';
            if (!digits.empty() && (digits[0] == '-' || digits[0] == '+'))
                digits.remove_prefix(1);
            for (char c : digits) {
                exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000LL);
            }
            if (expNegative)
                exponent = -exponent;
        }
        const long long magnitude = (intDigits > 0 ? intDigits : -leadingFractionZeros) + exponent;
        if (magnitude > 0) {
            throw Error(ErrorCode::Overflow, "number too large");
        }
        value = 0.0;
    }
    (void)end;
    return negative ? -value : value;
}

// Length of the longest prefix of `s` of the form [+-]digits[.digits][(e|E)[+-]digits], where
// at least one mantissa digit must be present; 0 when there is none.
std::size_t decimalPrefix(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        std::size_t fractionDigits = 0;
        while (j < s.size() && isDigit(s[j])) {
            ++j;
            ++fractionDigits;
        }
        if (mantissaDigits + fractionDigits > 0) {
            i = j;
            mantissaDigits += fractionDigits;
        }
    }
    if (mantissaDigits == 0)
        return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        std::size_t expDigits = 0;
        while (j < s.size() && isDigit(s[j])) {
            ++j;
            ++expDigits;
        }
        if (expDigits > 0)
            i = j;
    }
    return i;
}

}  // namespace

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

double NumericValue(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!isBlank(c))
            compact.push_back(c);
    }
    std::string_view s = compact;
    if (startsHex(s)) {
        double value = 0.0;
        for (std::size_t i = 2; i < s.size(); ++i) {
            const int d = hexDigit(s[i]);
            if (d < 0)
                break;
            value = value * 16.0 + d;
        }
        return checkedFinite(value);
    }
    const std::size_t length = decimalPrefix(s);
    if (length == 0)
        return 0.0;
    return parseDecimal(s.substr(0, length));
}

std::int16_t strictInteger(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (startsHex(text)) {
        std::string_view digits = text.substr(2);
        if (digits.empty())
            throw Error(ErrorCode::TypeMismatch);
        std::uint32_t value = 0;
        for (char c : digits) {
            const int d = hexDigit(c);
            if (d < 0)
                throw Error(ErrorCode::TypeMismatch);
            value = value * 16 + static_cast<std::uint32_t>(d);
            if (value > 0xFFFF)
                throw Error(ErrorCode::Overflow);
        }
        // Four hexadecimal digits are a 16-bit pattern: &HFFFF is -1.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    }
    if (text.empty() || decimalPrefix(text) != text.size()) {
        throw Error(ErrorCode::TypeMismatch);
    }
    return storeInt16(parseDecimal(text));
}

namespace {

template <typename Int>
Int storeRounded(double value) {
    if (std::isnan(value))
        throw Error(ErrorCode::Overflow);
    // nearbyint rounds half to even in the default rounding mode, which the program never changes.
    const double rounded = std::nearbyint(value);
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max())) {
        throw Error(ErrorCode::Overflow);
    }
    return static_cast<Int>(rounded);
}

}  // namespace

std::uint8_t storeByte(double value) {
    return storeRounded<std::uint8_t>(value);
}
std::int16_t storeInt16(double value) {
    return storeRounded<std::int16_t>(value);
}
std::int32_t storeInt32(double value) {
    return storeRounded<std::int32_t>(value);
}

float toSingle(double value) {
    const float single = static_cast<float>(value);
    if (std::isinf(single) || std::isnan(single))
        throw Error(ErrorCode::Overflow);
    return single;
}

double checkedFinite(double value) {
    if (!std::isfinite(value))
        throw Error(ErrorCode::Overflow);
    return value;
}

std::string hexText(std::int64_t value) {
    std::uint64_t bits =
        value < 0 ? static_cast<std::uint32_t>(value) : static_cast<std::uint64_t>(value);
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, bits, 16);
    (void)ec;
    std::string text(buffer, end);
    for (char& c : text) {
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string hexFixed(std::int64_t value, std::size_t width) {
    std::string text = std::string(width, '0') + hexText(value);
    return text.substr(text.size() - width);
}

namespace {

// The digits formatFixed shows for a finite value, without sign or point: its magnitude as a
// whole number of 10^-decimals units, with at least `decimals` + 1 digits.
std::string fixedDigits(double value, int decimals) {
    // 15 significant digits first, as the earlier versions' formatting saw the value.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string digits;
    const char* p = buffer;
    for (; *p != 'e'; ++p) {
        if (isDigit(*p))
            digits.push_back(*p);
    }
    const int exponent = std::atoi(p + 1);
    // digits d1..d15 stand for 0.d1d2... x 10^(exponent + 1)
    const int pointAt = exponent + 1;  // digits before the decimal point
    const int keep = pointAt + decimals;
    std::string kept;  // the kept digits, as a whole number of 10^-decimals units
    if (keep <= 0) {
        kept = (keep == 0 && digits[0] >= '5') ? "1" : "0";
    } else {
        if (static_cast<std::size_t>(keep) <= digits.size()) {
            kept = digits.substr(0, static_cast<std::size_t>(keep));
            const bool roundUp = static_cast<std::size_t>(keep) < digits.size() &&
                                 digits[static_cast<std::size_t>(keep)] >= '5';
            if (roundUp) {
                int i = static_cast<int>(kept.size()) - 1;
                while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') {
                    kept[static_cast<std::size_t>(i)] = '0';
                    --i;
                }
                if (i < 0) {
                    kept.insert(kept.begin(), '1');
                } else {
                    ++kept[static_cast<std::size_t>(i)];
                }
            }
        } else {
            kept = digits + std::string(static_cast<std::size_t>(keep) - digits.size(), '0');
        }
    }
    const std::size_t fraction = static_cast<std::size_t>(decimals);
    if (kept.size() < fraction + 1)
        kept.insert(0, fraction + 1 - kept.size(), '0');
    return kept;
}

}  // namespace

std::string formatFixed(double value, int decimals) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    const std::string kept = fixedDigits(value, decimals);
    const std::size_t fraction = static_cast<std::size_t>(decimals);
    std::string text = kept.substr(0, kept.size() - fraction);
    if (decimals > 0)
        text += "." + kept.substr(kept.size() - fraction);
    const bool allZero = kept.find_first_not_of('0') == std::string::npos;
    if (value < 0 && !allZero)
        text.insert(text.begin(), '-');
    return text;
}

std::int64_t fixedUnits(double value, int decimals) {
    assert(std::isfinite(value));
    const std::string kept = fixedDigits(value, decimals);
    assert(kept.size() <= 18);
    std::int64_t units = 0;
    for (char digit : kept) units = units * 10 + (digit - '0');
    return value < 0 ? -units : units;
}

std::string formatDefault(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    for (char& c : text) {
        if (c == 'e')
            c = 'E';
    }
    return text;
}

}  // namespace tonemak
