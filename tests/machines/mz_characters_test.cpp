#include "machines/mz_characters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/error.h"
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
    // Nothing else of the set lies at those codes, and the ASCII lowercase codes are graphics.
    for (std::uint8_t code = 0x60; code < 0x80; ++code) EXPECT_FALSE(mzCharacter(code)) << +code;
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
        {{0x07, 0x1B, 0x1F, 0x7F}, MzNameExtent::Whole, "\\x07\\x1B\\x1F\\x7F"},
        {{'A', 0x0D, 'B'}, MzNameExtent::Whole, "A\\rB"},
        {{'A', 0x0D, 'B'}, MzNameExtent::UpToReturn, "A"},
        {{0x0D}, MzNameExtent::UpToReturn, ""},
        {{'A', '\\', 'X', '4', '1'}, MzNameExtent::Whole, "A\\\\X41"},
        {{0x80, 0x91, 0xBE, 0xC0, 0xFF}, MzNameExtent::Whole, "\\x80\\x91\\xBE\\xC0\\xFF"},
        {{'a', 'b'}, MzNameExtent::Whole, "\\x61\\x62"},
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
}

TEST(MzCharacters, ACharacterTheMachineLacksIsNamed) {
    const struct {
        const char* text;
        const char* message;
    } rows[] = {
        {"B\xC3\xA4r", "the MZ character set has no \"\xC3\xA4\" (U+00E4)"},
        {"a_b", "the MZ character set has no \"_\" (U+005F)"},
        {"x^2", "the MZ character set has no \"^\" (U+005E)"},
        {"{}", "the MZ character set has no \"{\" (U+007B)"},
        {"tab\there", "the MZ character set has no U+0009"},
        {"A\rB", "the MZ character set has no U+000D"},
        {"\xE2\x82\xAC", "the MZ character set has no \"\xE2\x82\xAC\" (U+20AC)"},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(firstCharacterNotInMzSet(row.text)) << row.text;
        EXPECT_TONEMAK_ERROR(mzNameField(row.text), 380, row.message);
    }
    EXPECT_FALSE(firstCharacterNotInMzSet("Wooky II"));
}

}  // namespace
}  // namespace tonemak
