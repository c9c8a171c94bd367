// NumericValue and the strict integer reading of the scroll-bar boxes on any text, and the
// number layouts on whatever value comes out. The only failure NumericValue may raise is
// overflow (6); strictInteger raises type mismatch (13) or overflow (6) and otherwise agrees with
// NumericValue on the same text.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/numeric.h"
#include "fuzz_support.h"

namespace tonemak {
namespace {

// A value or the error number it raised, so that two readings can be compared.
struct Reading {
    bool failed = false;
    int number = 0;
    double value = 0;

    bool operator==(const Reading& other) const {
        return failed == other.failed && number == other.number && (failed || value == other.value);
    }
};

Reading read(std::string_view text) {
    Reading r;
    try {
        r.value = NumericValue(text);
    } catch (const Error& e) {
        r.failed = true;
        r.number = e.number();
    }
    return r;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool startsHex(std::string_view text) {
    return text.size() >= 2 && text[0] == '&' && (text[1] == 'h' || text[1] == 'H');
}

void checkNumericValue(std::string_view text) {
    const Reading r = read(text);
    if (r.failed) {
        TONEMAK_FUZZ_CHECK(r.number == 6);
    } else {
        TONEMAK_FUZZ_CHECK(std::isfinite(r.value));
    }
    // A comma always ends a number, and blanks count nowhere.
    TONEMAK_FUZZ_CHECK(read(std::string(text) + ",") == r);
    const std::size_t middle = text.size() / 2;
    const std::string withBlanks =
        std::string(text.substr(0, middle)) + " \t\n" + std::string(text.substr(middle));
    TONEMAK_FUZZ_CHECK(read(withBlanks) == r);

    if (r.failed)
        return;
    const double v = r.value;
    // The layouts of a value read back give that value, to their precision.
    for (int decimals = 0; decimals <= 4; ++decimals) {
        const std::string fixed = formatFixed(v, decimals);
        const Reading back = read(fixed);
        // Fifteen digits may round the largest doubles up beyond the range of a double.
        if (back.failed && std::fabs(v) > 1e308)
            continue;
        TONEMAK_FUZZ_CHECK(!back.failed);
        const double tolerance = 0.5 * std::pow(10.0, -decimals) + std::fabs(v) * 1e-14;
        TONEMAK_FUZZ_CHECK(std::fabs(back.value - v) <= tolerance);
    }
    const Reading shown = read(formatDefault(v));
    TONEMAK_FUZZ_CHECK(!shown.failed || std::fabs(v) > 1e308);
    TONEMAK_FUZZ_CHECK(shown.failed || std::fabs(shown.value - v) <= std::fabs(v) * 1e-14);
    if (std::fabs(v) < 9.2e18) {
        const auto whole = static_cast<std::int64_t>(v);
        const std::string hex = hexText(whole);
        TONEMAK_FUZZ_CHECK(!hex.empty() && hex.size() <= 16);
        TONEMAK_FUZZ_CHECK(hexFixed(whole, 4).size() == 4);
    }
}

void checkStrictInteger(std::string_view text) {
    std::int16_t value = 0;
    try {
        value = strictInteger(text);
    } catch (const Error& e) {
        TONEMAK_FUZZ_CHECK(e.number() == 13 || e.number() == 6);
        return;
    }
    // A text the strict reading accepts is a number as a whole, so the forgiving reading sees
    // the same number: the same 16-bit pattern for hexadecimal, the same rounding for decimal.
    const Reading r = read(text);
    TONEMAK_FUZZ_CHECK(!r.failed);
    if (startsHex(trimmed(text))) {
        TONEMAK_FUZZ_CHECK(r.value >= 0 && r.value <= 0xFFFF);
        TONEMAK_FUZZ_CHECK(value == static_cast<std::int16_t>(static_cast<std::uint16_t>(r.value)));
    } else {
        TONEMAK_FUZZ_CHECK(value == storeInt16(r.value));
    }
}

}  // namespace
}  // namespace tonemak

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tonemak::checkNumericValue(text);
    tonemak::checkStrictInteger(text);
    return 0;
}
