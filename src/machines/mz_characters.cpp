#include "machines/mz_characters.h"

#include <array>
#include <cstdio>

#include "common/error.h"
#include "common/text.h"

namespace tonemak {
namespace {

// The MZ-700 Owner's Manual's table of "ASCII codes" (European version), as far as its codes
// have a character in Unicode: 20 to 5F are those of ASCII as it stood in 1963, with the up
// and the left arrow where later ASCII has the circumflex and the low line. The lowercase
// letters lie scrambled between 92 and BD; they are the letters that show up in the Names of
// real programs. The graphic codes (60 to 7F and the rest of 80 to FF) are left without a
// character here, and are shown by their number.
constexpr std::array<char32_t, 256> makeTable() {
    std::array<char32_t, 256> table{};
    for (char32_t c = 0x20; c <= 0x5D; ++c) table[c] = c;
    table[0x5E] = U'\u2191';  // UPWARDS ARROW
    table[0x5F] = U'\u2190';  // LEFTWARDS ARROW
    constexpr struct {
        std::uint8_t code;
        char32_t letter;
    } kLowercase[] = {
        {0xA1, U'a'}, {0x9A, U'b'}, {0x9F, U'c'}, {0x9C, U'd'}, {0x92, U'e'}, {0xAA, U'f'},
        {0x97, U'g'}, {0x98, U'h'}, {0xA6, U'i'}, {0xAF, U'j'}, {0xA9, U'k'}, {0xB8, U'l'},
        {0xB3, U'm'}, {0xB0, U'n'}, {0xB7, U'o'}, {0x9E, U'p'}, {0xA0, U'q'}, {0x9D, U'r'},
        {0xA4, U's'}, {0x96, U't'}, {0xA5, U'u'}, {0xAB, U'v'}, {0xA3, U'w'}, {0x9B, U'x'},
        {0xBD, U'y'}, {0xA2, U'z'},
    };
    for (const auto& row : kLowercase) table[row.code] = row.letter;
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
