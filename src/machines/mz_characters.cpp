#include "machines/mz_characters.h"

#include <array>
#include <cstdio>

#include "common/error.h"
#include "common/text.h"

namespace tonemak {
namespace {

// The MZ-700's table of "ASCII codes" in its European version, each code the character its
// monitor puts on the screen for it (the code turned into a display code, the display code
// into its glyph). 20 to 5F are those of ASCII as it stood in 1963, with the up and the left
// arrow where later ASCII has the circumflex and the low line; the lowercase letters lie
// scrambled between 92 and BD, the umlauts and the remaining ASCII punctuation among them;
// block graphics, box drawing, card suits and the machine's own pictures fill the rest. Many
// of those pictures reached Unicode only with its Symbols for Legacy Computing (U+1FBxx) and
// their Supplement (U+1CCxx, Unicode 16), so a font without them shows a box: the text is
// still the machine's, and copied or searched it stays the same character.
//
// The older machines differ at a few codes: the MZ-80K shows graphics or the yen sign at 6C,
// 6D, 8B, 90, 93, 94 and BE and leaves 80 and C0 blank; the MZ-80A has the MZ-80K's graphics
// at 6C and 6D and swaps | and } (80 and C0). A Name is shown as the MZ-700 and MZ-800 show
// it, whichever machine is chosen, so that one file reads the same everywhere.
constexpr char32_t kUpperHalf[0xA0] = {
    0x1F6F8, 0x1CC01, 0x1CC00, 0x1FBC5, 0x1CC02, 0x1CC03, 0x1CC04, 0x1CC6F,  // 60
    0x1F610, 0x1F40D, 0x1CC0F, 0x1CC0E, 0x1FB99, 0x1CC10, 0x1CC13, 0x1CC14,  // 68
    0x2592,  0x1FB8D, 0x1FB8C, 0x1FB8E, 0x1FB8F, 0x1FB9C, 0x1FB9D, 0x1FB9F,  // 70
    0x1FB9E, 0x1FBD4, 0x1FBD5, 0x00B0,  0x2428,  0x1FBD6, 0x1FBD7, 0x1F8B3,  // 78
    0x007C,  0x253C,  0x1CC31, 0x1CC35, 0x1CC39, 0x1CC3D, 0x1CC38, 0x1CC32,  // 80
    0x1CC36, 0x1CC3A, 0x1CC3E, 0x005E,  0x1CC33, 0x1CC37, 0x1CC3B, 0x1CC3F,  // 88
    0x005F,  0x1CC42, 0x0065,  0x0060,  0x007E,  0x1CC43, 0x0074,  0x0067,   // 90
    0x0068,  0x1CC30, 0x0062,  0x0078,  0x0064,  0x0072,  0x0070,  0x0063,   // 98
    0x0071,  0x0061,  0x007A,  0x0077,  0x0073,  0x0075,  0x0069,  0x1CC40,  // A0
    0x00D6,  0x006B,  0x0066,  0x0076,  0x1CC41, 0x00FC,  0x00DF,  0x006A,   // A8
    0x006E,  0x1CC34, 0x00DC,  0x006D,  0x1FBD0, 0x1FBD1, 0x1FBD2, 0x006F,   // B0
    0x006C,  0x00C4,  0x00F6,  0x00E4,  0x1FBD3, 0x0079,  0x007B,  0x1CC3C,  // B8
    0x007D,  0x2590,  0x2584,  0x2594,  0x2581,  0x258F,  0x2192,  0x2595,   // C0
    0x2588,  0x25E4,  0x1FB87, 0x251C,  0x25D8,  0x2514,  0x2510,  0x2582,   // C8
    0x250C,  0x2534,  0x252C,  0x2524,  0x258E,  0x258C,  0x1FB88, 0x1FB82,  // D0
    0x2580,  0x2583,  0x1FB7F, 0x256D,  0x256E,  0x2518,  0x259E,  0x259A,   // D8
    0x1FB79, 0x2660,  0x1FB72, 0x1FB78, 0x1FB77, 0x1FB76, 0x1FB7A, 0x1FB71,  // E0
    0x1FB74, 0x25E3,  0x2570,  0x256F,  0x1FB7C, 0x2572,  0x2571,  0x1FB7D,  // E8
    0x1FB7E, 0x25CF,  0x1FB7B, 0x2665,  0x1FB70, 0x25E2,  0x2573,  0x25CB,   // F0
    0x2663,  0x1FB75, 0x2666,  0x00A3,  0x2193,  0x1FB73, 0x25E5,  0x03C0,   // F8
};

constexpr std::array<char32_t, 256> makeTable() {
    std::array<char32_t, 256> table{};
    for (char32_t c = 0x20; c <= 0x5D; ++c) table[c] = c;
    table[0x5E] = U'\u2191';  // UPWARDS ARROW
    table[0x5F] = U'\u2190';  // LEFTWARDS ARROW
    for (std::size_t i = 0; i < std::size(kUpperHalf); ++i) table[0x60 + i] = kUpperHalf[i];
    return table;
}

constexpr std::array<char32_t, 256> kCharacters = makeTable();

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", value);
    return text;
}

}  // namespace

std::optional<char32_t> mzCharacter(std::uint8_t code) {
    const char32_t character = kCharacters[code];
    if (character == 0)
        return std::nullopt;
    return character;
}

std::optional<std::uint8_t> mzCode(char32_t character) {
    if (character == 0)
        return std::nullopt;
    for (std::size_t code = 0; code < kCharacters.size(); ++code)
        if (kCharacters[code] == character)
            return static_cast<std::uint8_t>(code);
    return std::nullopt;
}

std::string mzNameForDisplay(std::span<const std::uint8_t> codes, MzNameExtent extent) {
    std::string text;
    for (const std::uint8_t code : codes) {
        if (code == 0x0D) {
            if (extent == MzNameExtent::UpToReturn)
                break;
            text += "\\r";
        } else if (code == '\\') {
            text += "\\\\";
        } else if (const std::optional<char32_t> character = mzCharacter(code)) {
            text += encodeUtf8(std::u32string(1, *character));
        } else {
            text += hexByte(code);
        }
    }
    return text;
}

std::string mzNameFieldForDisplay(std::string_view nameField, MzNameExtent extent) {
    const std::string bytes = utf8ToCp1252(nameField);
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return mzNameForDisplay(std::span(first, bytes.size()), extent);
}

std::optional<char32_t> firstCharacterNotInMzSet(std::string_view text) {
    for (const char32_t character : decodeUtf8(text))
        if (!mzCode(character))
            return character;
    return std::nullopt;
}

std::string describeCharacter(char32_t character) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(character));
    if (character < 0x20 || (character >= 0x7F && character <= 0x9F))
        return number;
    return "\"" + encodeUtf8(std::u32string(1, character)) + "\" (" + number + ")";
}

std::string mzNameField(std::string_view text) {
    if (const std::optional<char32_t> missing = firstCharacterNotInMzSet(text))
        throw Error(ErrorCode::InvalidPropertyValue,
                    "the MZ character set has no " + describeCharacter(*missing));
    std::string field;
    for (const char32_t character : decodeUtf8(text)) field += cp1252ToUtf8(*mzCode(character));
    return field;
}

}  // namespace tonemak
