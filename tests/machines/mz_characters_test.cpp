#include "machines/mz_characters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "image/tape_image.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

std::string shown(std::vector<std::uint8_t> codes, MzNameExtent extent = MzNameExtent::UpToReturn) {
    return mzNameForDisplay(codes, extent);
}

// The codes of lowercase letters in the Names of real programs, as the machine shows them.
TEST(MzCharacters, TheLettersOfRealNames) {
    const struct {
        std::uint8_t code;
        char32_t letter;
    } rows[] = {
        {0xB7, U'o'}, {0xA1, U'a'}, {0xB0, U'n'}, {0xB8, U'l'}, {0x9C, U'd'},
        {0x92, U'e'}, {0x9D, U'r'}, {0xAB, U'v'}, {0xA9, U'k'}, {0xBD, U'y'},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(mzCharacter(row.code), row.letter) << int{row.code};
        EXPECT_EQ(mzCode(row.letter), row.code) << int{row.code};
    }
}

// "M··°¸¡°œ’ «4" and "W··©½ II" as Windows-1252 showed them.
TEST(MzCharacters, NamesAsTheMachineShowsThem) {
    EXPECT_EQ(shown({0x4D, 0xB7, 0xB7, 0xB0, 0xB8, 0xA1, 0xB0, 0x9C, 0x92, 0x9D, 0x20, 0xAB, 0x34,
                     0x0D, 0x20, 0x20}),
              "Moonlander v4");
    EXPECT_EQ(shown({0x57, 0xB7, 0xB7, 0xA9, 0xBD, 0x20, 0x49, 0x49, 0x0D}), "Wooky II");
}

TEST(MzCharacters, EveryLowercaseLetterHasACodeOfItsOwn) {
    std::set<std::uint8_t> codes;
    for (char32_t letter = U'a'; letter <= U'z'; ++letter) {
        const std::optional<std::uint8_t> code = mzCode(letter);
        ASSERT_TRUE(code) << static_cast<char>(letter);
        EXPECT_GE(*code, 0x92);
        EXPECT_LE(*code, 0xBD);
        EXPECT_EQ(mzCharacter(*code), letter);
        codes.insert(*code);
    }
    EXPECT_EQ(codes.size(), 26u);
    // The ASCII lowercase codes are graphics.
    for (std::uint8_t code = 0x61; code <= 0x7A; ++code)
        EXPECT_FALSE(mzCharacter(code) >= U'a' && mzCharacter(code) <= U'z') << +code;
}

// The codes of the owner's manual's table that are not ASCII's: the umlauts, the punctuation
// ASCII put where this set has arrows and letters, and a sample of the graphics.
TEST(MzCharacters, TheRestOfTheTable) {
    const struct {
        std::uint8_t code;
        char32_t character;
    } rows[] = {
        {0xBB, U'\u00E4'},     {0xBA, U'\u00F6'},     {0xAD, U'\u00FC'},     {0xB9, U'\u00C4'},
        {0xA8, U'\u00D6'},     {0xB2, U'\u00DC'},     {0xAE, U'\u00DF'},     {0xFB, U'\u00A3'},
        {0xFF, U'\u03C0'},     {0x7B, U'\u00B0'},     {0x80, U'|'},          {0x8B, U'^'},
        {0x90, U'_'},          {0x93, U'`'},          {0x94, U'~'},          {0xBE, U'{'},
        {0xC0, U'}'},          {0xC6, U'\u2192'},     {0xFC, U'\u2193'},     {0xE1, U'\u2660'},
        {0xF3, U'\u2665'},     {0xF8, U'\u2663'},     {0xFA, U'\u2666'},     {0xF1, U'\u25CF'},
        {0xF7, U'\u25CB'},     {0x70, U'\u2592'},     {0xC8, U'\u2588'},     {0x81, U'\u253C'},
        {0xD0, U'\u250C'},     {0xCE, U'\u2510'},     {0xCD, U'\u2514'},     {0xDD, U'\u2518'},
        {0xDE, U'\u259E'},     {0xDF, U'\u259A'},     {0xF6, U'\u2573'},     {0x63, U'\U0001FBC5'},
        {0x69, U'\U0001F40D'}, {0x61, U'\U0001CC01'}, {0x99, U'\U0001CC30'},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(mzCharacter(row.code), row.character) << std::hex << +row.code;
        EXPECT_EQ(mzCode(row.character), row.code) << std::hex << +row.code;
    }
    EXPECT_EQ(shown({0xFB, '5', 0x20, 0x80, 0x20, 0xFF, 0xBE, 0xA8, 0xC0}),
              "\u00A35 | \u03C0{\u00D6}");
}

// Every code from 20 up shows a character of its own, and the characters lead back to their
// codes: what --mz-name stores is what the machine shows.
TEST(MzCharacters, EachCodeItsOwnCharacter) {
    std::set<char32_t> characters;
    for (int code = 0x20; code < 0x100; ++code) {
        const std::optional<char32_t> character = mzCharacter(static_cast<std::uint8_t>(code));
        ASSERT_TRUE(character) << code;
        EXPECT_GE(*character, U'\u0020') << code;
        EXPECT_FALSE(*character >= 0x7F && *character <= 0x9F) << code;
        EXPECT_EQ(mzCode(*character), code) << code;
        characters.insert(*character);
    }
    EXPECT_EQ(characters.size(), 0xE0u);
    for (int code = 0; code < 0x20; ++code)
        EXPECT_FALSE(mzCharacter(static_cast<std::uint8_t>(code))) << code;
}

TEST(MzCharacters, AsciiWhereAsciiStoodIn1963) {
    for (std::uint8_t code = 0x20; code <= 0x5D; ++code) EXPECT_EQ(mzCharacter(code), code);
    EXPECT_EQ(mzCharacter(0x5E), U'\u2191');
    EXPECT_EQ(mzCharacter(0x5F), U'\u2190');
    EXPECT_EQ(shown({'A', '-', '9', ' ', '[', ']', '?', '@', 0x5E, 0x5F}), "A-9 []?@\u2191\u2190");
}

TEST(MzCharacters, NoControlCharacterReachesTheScreen) {
    const struct {
        std::vector<std::uint8_t> codes;
        MzNameExtent extent;
        const char* text;
    } rows[] = {
        {{'A', 0x00, 'B'}, MzNameExtent::Whole, "A\\x00B"},
        {{0x07, 0x1B, 0x1F, 0x11, 0x16}, MzNameExtent::Whole, "\\x07\\x1B\\x1F\\x11\\x16"},
        {{'A', 0x0D, 'B'}, MzNameExtent::Whole, "A\\rB"},
        {{'A', 0x0D, 'B'}, MzNameExtent::UpToReturn, "A"},
        {{0x0D}, MzNameExtent::UpToReturn, ""},
        {{'A', '\\', 'X', '4', '1'}, MzNameExtent::Whole, "A\\\\X41"},
        {{}, MzNameExtent::Whole, ""},
    };
    for (const auto& row : rows) EXPECT_EQ(shown(row.codes, row.extent), row.text) << row.text;
    // Every code alone: either its own character or an escape, never a byte below 0x20.
    for (int code = 0; code < 256; ++code) {
        const std::string text = shown({static_cast<std::uint8_t>(code)}, MzNameExtent::Whole);
        for (const char c : text) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << code;
        if (!mzCharacter(static_cast<std::uint8_t>(code)) && code != 0x0D) {
            EXPECT_EQ(text.size(), 4u) << code;
        }
    }
}

// --mz-name: the text in the machine's codes, through the header as HED_SET stores it and back.
TEST(MzCharacters, ANameStoredInTheMachinesCodes) {
    HeaderFields fields;
    fields.Type = "01";
    fields.Name = mzNameField("Moonlander v4");
    TapeImage image;
    HED_SET(fields, image);
    const std::vector<std::uint8_t> expected{0x4D, 0xB7, 0xB7, 0xB0, 0xB8, 0xA1, 0xB0, 0x9C,
                                             0x92, 0x9D, 0x20, 0xAB, 0x34, 0x0D, 0x00, 0x20};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(image.at(static_cast<std::int64_t>(i + 1)), expected[i]) << i;
    HeaderFields read;
    HED_READ(image, read);
    EXPECT_EQ(mzNameFieldForDisplay(read.Name), "Moonlander v4\\r ");
    EXPECT_EQ(mzNameFieldForDisplay(read.Name, MzNameExtent::UpToReturn), "Moonlander v4");
    EXPECT_EQ(mzNameField(""), "");
    EXPECT_EQ(mzNameField("GAME-2 \u2191"), "GAME-2 ^");
    // Every character of the set reaches the header as its code, the Name field's Windows-1252
    // holes (81, 8D, 8F, 90, 9D) too.
    for (int code = 0x20; code < 0x100; ++code) {
        fields.Name = mzNameField(
            encodeUtf8(std::u32string(1, *mzCharacter(static_cast<std::uint8_t>(code)))));
        HED_SET(fields, image);
        EXPECT_EQ(image.at(1), code) << code;
    }
}

TEST(MzCharacters, ACharacterTheMachineLacksIsNamed) {
    const struct {
        const char* text;
        const char* message;
    } rows[] = {
        {"Caf\xC3\xA9", "the MZ character set has no \"\xC3\xA9\" (U+00E9)"},
        {"100 \xC2\xA5", "the MZ character set has no \"\xC2\xA5\" (U+00A5)"},
        {"a\xC2\xA0"
         "b",
         "the MZ character set has no \"\xC2\xA0\" (U+00A0)"},
        {"tab\there", "the MZ character set has no U+0009"},
        {"A\rB", "the MZ character set has no U+000D"},
        {"\xE2\x82\xAC", "the MZ character set has no \"\xE2\x82\xAC\" (U+20AC)"},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(firstCharacterNotInMzSet(row.text)) << row.text;
        EXPECT_TONEMAK_ERROR(mzNameField(row.text), 380, row.message);
    }
    EXPECT_FALSE(firstCharacterNotInMzSet("Wooky II"));
    EXPECT_FALSE(firstCharacterNotInMzSet("B\xC3\xA4r_{x^2}"));
}

}  // namespace
}  // namespace tonemak
