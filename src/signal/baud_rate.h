#pragma once

#include <string>
#include <string_view>

namespace tonemak {

// The short pulse width in microseconds for a baud-rate text, 1,000,000 / (b x 1.5), by the
// pattern "0.0000" (2000 gives "333.3333"). Raises division by zero (11) for a rate of 0.
std::string shortPulseWidthText(std::string_view baudText);

// The baud-rate text for a short-pulse-width text (the inverse, by the pattern "0.000").
// Raises division by zero (11) for a width of 0.
std::string baudRateTextForWidth(std::string_view widthText);

// The baud rate at which a short pulse lasts a whole number of samples, as the default text
// of a double (2000 gives "2100", 1600 gives "1633.33333333333"). Raises division by zero (11)
// for a rate of 0 or one whose sample count rounds to 0, and overflow (6) when the count does
// not fit 16 bits.
std::string highCompressBaudText(std::string_view baudText);

}  // namespace tonemak
