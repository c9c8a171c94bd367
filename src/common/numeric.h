#pragma once

// Names kept as the program's documents give them (src/README.md says how): NumericValue.

#include <cstdint>
#include <string>
#include <string_view>

namespace tonemak {

// The numeric value of a text, read the forgiving way the program reads every number box:
// blanks, tabs and line feeds are skipped wherever they stand; "&h"/"&H" starts an unsigned
// hexadecimal number; anything else is an optional sign, digits, an optional fraction after a
// period and an optional exponent. Reading stops at the first character that does not fit;
// no digit read gives 0. Raises overflow (6) for a decimal beyond the range of a double.
double NumericValue(std::string_view text);

// The strict reading of a whole number that the scroll-bar boxes use: the whole text must be a
// number (blanks around it allowed), decimal with optional fraction and exponent, or "&H" and
// hexadecimal digits. Rounds half to even. Raises type mismatch (13) for a text that is no
// such number and overflow (6) outside -32,768 to 32,767.
std::int16_t strictInteger(std::string_view text);

// Real to integer stores: round to nearest, a half to the even neighbour; overflow (6) when the
// result does not fit (a NaN never fits).
std::uint8_t storeByte(double value);
std::int16_t storeInt16(double value);
std::int32_t storeInt32(double value);

// A double narrowed to single precision; overflow (6) when it lies beyond the largest single.
float toSingle(double value);

// A double result that must be finite: a division by a tiny number or a product that runs
// beyond the range of a double is an overflow (6), as it was in every earlier version.
double checkedFinite(double value);

// The value of one hexadecimal digit of either case, or -1 for any other character.
int hexDigit(char c);

// Upper-case hexadecimal digits without leading zeros ("0" for zero); a negative value shows
// the eight digits of its 32-bit two's complement.
std::string hexText(std::int64_t value);

// hexText padded with zeros on the left, or cut to its last `width` characters.
std::string hexFixed(std::int64_t value, std::size_t width);

// A number laid out by a pattern of the form "0.000": at least one digit before the point,
// exactly `decimals` after it, rounded half away from zero on the value's 15 significant digits
// (the way the pattern formatting of earlier versions rounds).
std::string formatFixed(double value, int decimals);

// The figure formatFixed shows, as a whole number of 10^-decimals units (a value shown as "6.5"
// with one decimal gives 65). For finite values whose figure has at most 18 digits.
std::int64_t fixedUnits(double value, int decimals);

// The default text of a double: 15 significant digits, plain decimal notation where the value
// allows it, no trailing zeros or trailing point.
std::string formatDefault(double value);

}  // namespace tonemak
