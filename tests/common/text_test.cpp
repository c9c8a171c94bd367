#include "common/text.h"

#include <gtest/gtest.h>

namespace tonemak {
namespace {

TEST(Cp1252, EveryByteComesBackAsItself) {
    for (int b = 0; b < 256; ++b) {
        const std::string utf8 = cp1252ToUtf8(static_cast<std::uint8_t>(b));
        const std::string back = utf8ToCp1252(utf8);
        ASSERT_EQ(back.size(), 1u) << b;
        EXPECT_EQ(static_cast<unsigned char>(back[0]), b) << b;
    }
}

TEST(Cp1252, KnownCharacters) {
    EXPECT_EQ(cp1252ToUtf8(0x80), "\u20AC");
    EXPECT_EQ(cp1252ToUtf8(0x9F), "\u0178");
    EXPECT_EQ(cp1252ToUtf8(0xE9), "\u00E9");
    EXPECT_EQ(cp1252ToUtf8(0x81), "\u0081");  // undefined in the code page: the control character
    EXPECT_EQ(cp1252ToUtf8(0x0D), "\r");
    EXPECT_EQ(utf8ToCp1252("GAME\u20AC"), "GAME\x80");
}

TEST(Cp1252, UnencodableAndInvalidBecomeQuestionMarks) {
    EXPECT_EQ(utf8ToCp1252("A\u03BCB"), "A?B");        // Greek mu has no place in the code page
    EXPECT_EQ(utf8ToCp1252("\xF0\x9F\x98\x80"), "?");  // one character outside the BMP: one byte
    EXPECT_EQ(utf8ToCp1252("A\xFF"
                           "B"),
              "A?B");                           // not UTF-8
    EXPECT_EQ(utf8ToCp1252("\xE2\x82"), "??");  // cut short
}

TEST(Characters, CountAndCutByCharacterKeepingBytes) {
    EXPECT_EQ(characterCount("a\u00E9b"), 3u);
    EXPECT_EQ(withoutLastCharacters("/tmp/GAME.mzt", 4), "/tmp/GAME");
    EXPECT_EQ(withoutLastCharacters("/tmp/\u00C9T\u00C9.dat", 4), "/tmp/\u00C9T\u00C9");
    EXPECT_EQ(withoutLastCharacters("/tmp/x\u00E9.h\u00E9x", 4), "/tmp/x\u00E9");
    EXPECT_EQ(withoutLastCharacters("abc", 4), "");
    // A file name that is not UTF-8 is cut byte by byte where it is invalid and never altered.
    EXPECT_EQ(withoutLastCharacters("/tmp/\xFF\xFE.mzt", 4), "/tmp/\xFF\xFE");
    EXPECT_EQ(lastCharacters("PROG.MZT", 4), ".MZT");
    EXPECT_EQ(lastCharacters("ab", 4), "ab");
    EXPECT_EQ(asciiLower(".MzT"), ".mzt");
}

TEST(Text, WordList) {
    const struct {
        std::vector<std::string> items;
        const char* text;
    } rows[] = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b"}, "a or b"},
        {{"a", "b", "c"}, "a, b or c"},
    };
    for (const auto& row : rows) EXPECT_EQ(wordList(row.items, "or"), row.text);
    EXPECT_EQ(wordList({"a", "b", "c"}, "and"), "a, b and c");
}

TEST(Text, Joined) {
    EXPECT_EQ(joined({}, ", "), "");
    EXPECT_EQ(joined({"a"}, ", "), "a");
    EXPECT_EQ(joined({".wav", ".flac"}, ", "), ".wav, .flac");
}

}  // namespace
}  // namespace tonemak
