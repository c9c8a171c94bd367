// HED_READ and HED_SET on any header bytes and any field texts. HED_READ gives fields of the fixed
// form; HED_SET of them gives back the bytes they came from (all of them when the Name bytes hold
// no zero byte, which the fields cannot show); HED_SET of any texts fails only with overflow (6)
// for the Type, storing nothing, and touches no byte outside 0 to 16 and 18 to 23.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "image/tape_image.h"

namespace tonemak {
namespace {

bool isUpperHex(const std::string& text, std::size_t digits) {
    if (text.size() != digits)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

bool onlyHeaderFieldBytesDiffer(const TapeImage& a, const TapeImage& b) {
    return a.at(17) == b.at(17) &&
           std::equal(a.bytes().begin() + 24, a.bytes().end(), b.bytes().begin() + 24);
}

void checkShownForm(const TapeImage& image, const HeaderFields& shown) {
    TONEMAK_FUZZ_CHECK(isUpperHex(shown.Type, 2));
    TONEMAK_FUZZ_CHECK(isUpperHex(shown.Size, 4));
    TONEMAK_FUZZ_CHECK(isUpperHex(shown.LoadAdr, 4));
    TONEMAK_FUZZ_CHECK(isUpperHex(shown.ExecAdr, 4));
    std::size_t nonZero = 0;
    for (std::int64_t i = 1; i <= 16; ++i) nonZero += image.at(i) != 0 ? 1u : 0u;
    TONEMAK_FUZZ_CHECK(characterCount(shown.Name) == nonZero);
    TONEMAK_FUZZ_CHECK(shown.Name.find('\0') == std::string::npos);
}

// HED_READ, HED_SET, HED_READ: the Type, Size, LoadAdr and ExecAdr bytes come back; the Name bytes
// before the first zero byte come back; with no zero byte everything comes back.
void checkRoundTrip(const TapeImage& image) {
    HeaderFields shown;
    HED_READ(image, shown);
    checkShownForm(image, shown);

    TapeImage again = image;
    HED_SET(shown, again);  // a Type of two hexadecimal digits cannot fail
    TONEMAK_FUZZ_CHECK(onlyHeaderFieldBytesDiffer(again, image));
    TONEMAK_FUZZ_CHECK(again.at(0) == image.at(0));
    for (std::int64_t i = 18; i <= 23; ++i) TONEMAK_FUZZ_CHECK(again.at(i) == image.at(i));
    bool zeroSeen = false;
    for (std::int64_t i = 1; i <= 16; ++i) {
        zeroSeen = zeroSeen || image.at(i) == 0;
        if (!zeroSeen)
            TONEMAK_FUZZ_CHECK(again.at(i) == image.at(i));
    }
    HeaderFields shownAgain;
    HED_READ(again, shownAgain);
    TONEMAK_FUZZ_CHECK(shownAgain.Type == shown.Type && shownAgain.Size == shown.Size &&
                       shownAgain.LoadAdr == shown.LoadAdr && shownAgain.ExecAdr == shown.ExecAdr);
    if (!zeroSeen) {
        TONEMAK_FUZZ_CHECK(again == image);
        TONEMAK_FUZZ_CHECK(shownAgain == shown);
    }
}

// HED_SET of any texts, then the round trip from what it stored.
void checkSet(const TapeImage& image, const HeaderFields& fields) {
    TapeImage set = image;
    try {
        HED_SET(fields, set);
    } catch (const Error& e) {
        TONEMAK_FUZZ_CHECK(e.number() == 6);
        TONEMAK_FUZZ_CHECK(set == image);
        return;
    }
    TONEMAK_FUZZ_CHECK(onlyHeaderFieldBytesDiffer(set, image));
    // A second HED_SET of the same texts stores the same bytes.
    TapeImage twice = set;
    HED_SET(fields, twice);
    TONEMAK_FUZZ_CHECK(twice == set);
    checkRoundTrip(set);
}

}  // namespace
}  // namespace tonemak

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tonemak;
    FuzzedDataProvider in(data, size);
    HeaderFields fields;
    fields.Type = in.ConsumeRandomLengthString(12);
    fields.Name = in.ConsumeRandomLengthString(40);
    fields.Size = in.ConsumeRandomLengthString(12);
    fields.LoadAdr = in.ConsumeRandomLengthString(12);
    fields.ExecAdr = in.ConsumeRandomLengthString(12);

    static TapeImage image = [] {
        TapeImage body;
        for (std::int64_t i = 128; i < TapeImage::kSize; ++i)
            body.set(i, static_cast<std::uint8_t>(i * 31));
        return body;
    }();
    const std::vector<std::uint8_t> header = in.ConsumeBytes<std::uint8_t>(128);
    for (std::size_t i = 0; i < 128; ++i)
        image.set(static_cast<std::int64_t>(i), i < header.size() ? header[i] : 0);

    checkRoundTrip(image);
    checkSet(image, fields);
    return 0;
}
