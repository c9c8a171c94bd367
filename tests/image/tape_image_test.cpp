/*
 * Checks the bounds of the tape image and the conversion of header fields to and from its bytes.
 * HED_SET stores the type at byte 0, the name at bytes 1 to 16 and three words at bytes 18 to 23,
 * low byte first. HED_READ turns the same bytes back into texts. The two are not exact inverses
 * for names, because zero bytes vanish on reading, so several tests run both and compare with a
 * listed result.
 */
#include "image/tape_image.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tonemak {
namespace {

using tonemak::testing::hexBytes;

// Both ends are included, so 1 to 16 gives the sixteen name bytes.
std::vector<std::uint8_t> range(const TapeImage& image, std::int64_t first, std::int64_t last) {
    std::vector<std::uint8_t> bytes;
    for (std::int64_t i = first; i <= last; ++i) bytes.push_back(image.at(i));
    return bytes;
}

HeaderFields fields(std::string type, std::string name, std::string size, std::string load,
                    std::string exec) {
    return {std::move(type), std::move(name), std::move(size), std::move(load), std::move(exec)};
}

TEST(TapeImage, EveryAccessTestsItsIndex) {
    TapeImage image;
    EXPECT_EQ(TapeImage::kSize, 64565);
    image.set(64564, 7);
    EXPECT_EQ(image.at(64564), 7);
    EXPECT_TONEMAK_ERROR(image.at(64565), 9, "Subscript out of range");
    EXPECT_TONEMAK_ERROR(image.at(-1), 9, "Subscript out of range");
    EXPECT_TONEMAK_ERROR(image.set(64565, 1), 9, "Subscript out of range");
}

TEST(HedSet, WorkedExample) {
    TapeImage image;
    // Byte 17 lies between the name and the words and belongs to no field, so the marker must
    // survive.
    image.set(17, 0x5A);
    HED_SET(fields("01", "GAME", "1000", "1200", "1200"), image);
    EXPECT_EQ(image.at(0), 0x01);
    // Four letters, the terminator 0D, then 00 and 20 in turn until byte 16 is filled.
    EXPECT_EQ(range(image, 1, 16), hexBytes("47 41 4D 45 0D 00 20 00 20 00 20 00 20 00 20 00"));
    EXPECT_EQ(image.at(17), 0x5A);
    EXPECT_EQ(range(image, 18, 23), hexBytes("00 10 00 12 00 12"));
}

TEST(HedSet, EmptyFieldsAfterStartUp) {
    TapeImage image;
    HED_SET(HeaderFields{}, image);
    EXPECT_EQ(image.at(0), 0x00);
    EXPECT_EQ(range(image, 1, 16), hexBytes("0D 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00"));
    EXPECT_EQ(range(image, 18, 23), hexBytes("00 00 00 00 00 00"));
    HeaderFields shown;
    HED_READ(image, shown);
    // Reading drops the zeros of the padding and keeps 0D and the seven blanks, so an empty field
    // comes back as eight characters.
    EXPECT_EQ(shown, fields("00", "\r       ", "0000", "0000", "0000"));
}

TEST(HedSet, NameBytes) {
    // The padding starts with 00 right after the terminator, whatever the name's length. Fifteen
    // characters leave room for 0D only, and sixteen or more leave none, so the name is cut
    // without a terminator. A name that already holds a carriage return gets a second 0D after its
    // last character. Characters are stored as one code page byte each, and one without a place
    // there becomes 3F, a question mark.
    const struct {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"ABC", "41 42 43 0D 00 20 00 20 00 20 00 20 00 20 00 20"},
        {"AB", "41 42 0D 00 20 00 20 00 20 00 20 00 20 00 20 00"},
        {"ABCDEFGHIJKLMNO", "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 0D"},
        {"ABCDEFGHIJKLMN", "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 0D 00"},
        {"ABCDEFGHIJKLMNOPQRS", "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50"},
        {"GAME\r     ", "47 41 4D 45 0D 20 20 20 20 20 0D 00 20 00 20 00"},
        {"\u00C9T\u00C9\u20AC", "C9 54 C9 80 0D 00 20 00 20 00 20 00 20 00 20 00"},
        {"\u03BC", "3F 0D 00 20 00 20 00 20 00 20 00 20 00 20 00 20"},
    };
    for (const auto& c : cases) {
        TapeImage image;
        HED_SET(fields("01", c.name, "", "", ""), image);
        EXPECT_EQ(range(image, 1, 16), hexBytes(c.bytes)) << c.name;
    }
}

TEST(HedSet, WordFieldsReadEachPairOnItsOwn) {
    // The last two characters give the low byte and the two before them the high byte, so 12345
    // gives 45 and 23 and loses its first digit. Each pair is read up to its first character that
    // is no hexadecimal digit: in 1G2H the pairs 1G and 2H give 01 and 02.
    const struct {
        const char* text;
        std::uint8_t low, high;
        const char* shownBack;
    } cases[] = {
        {"1234", 0x34, 0x12, "1234"}, {"12345", 0x45, 0x23, "2345"},
        {"1", 0x01, 0x00, "0001"},    {"", 0x00, 0x00, "0000"},
        {"1G2H", 0x02, 0x01, "0102"}, {"-1", 0x00, 0x00, "0000"},
        {"fbb5", 0xB5, 0xFB, "FBB5"}, {"\u00E9\u00E912", 0x12, 0x00, "0012"},
    };
    for (const auto& c : cases) {
        TapeImage image;
        HED_SET(fields("", "", c.text, c.text, c.text), image);
        EXPECT_EQ(range(image, 18, 23),
                  (std::vector<std::uint8_t>{c.low, c.high, c.low, c.high, c.low, c.high}))
            << c.text;
        HeaderFields shown;
        HED_READ(image, shown);
        EXPECT_EQ(shown.Size, c.shownBack);
        EXPECT_EQ(shown.LoadAdr, c.shownBack);
        EXPECT_EQ(shown.ExecAdr, c.shownBack);
    }
}

TEST(HedSet, TypeTexts) {
    // Reading stops at the first character that is no hexadecimal digit, so 1.9 gives 01 and G
    // gives 00.
    const struct {
        const char* text;
        std::uint8_t byte;
        const char* shownBack;
    } cases[] = {{"1", 0x01, "01"},  {"01", 0x01, "01"},  {"ff", 0xFF, "FF"},
                 {"", 0x00, "00"},   {"G", 0x00, "00"},   {"1F", 0x1F, "1F"},
                 {"1f", 0x1F, "1F"}, {"1.9", 0x01, "01"}, {"05", 0x05, "05"}};
    for (const auto& c : cases) {
        TapeImage image;
        HED_SET(fields(c.text, "", "", "", ""), image);
        EXPECT_EQ(image.at(0), c.byte) << c.text;
        HeaderFields shown;
        HED_READ(image, shown);
        EXPECT_EQ(shown.Type, c.shownBack) << c.text;
    }
}

TEST(HedSet, TypeAboveFFStoresNothing) {
    for (const char* type : {"100", "FFFF"}) {
        TapeImage image;
        HED_SET(fields("01", "GAME", "1000", "1200", "1200"), image);
        const TapeImage before = image;
        // Every field differs from the one stored before, so a single field written ahead of the
        // type check would show in the comparison. The type 100 is 256, one more than a byte
        // holds.
        EXPECT_TONEMAK_ERROR(HED_SET(fields(type, "OTHER", "2000", "3000", "3000"), image), 6,
                             "Overflow");
        EXPECT_EQ(image, before) << type;
    }
}

TEST(HedRead, NameShowsEveryByteButZero) {
    TapeImage image;
    const auto name = hexBytes("47 41 4D 45 0D 00 20 00 20 00 20 00 20 00 20 00");
    for (std::size_t i = 0; i < name.size(); ++i)
        image.set(static_cast<std::int64_t>(i + 1), name[i]);
    HeaderFields shown;
    HED_READ(image, shown);
    EXPECT_EQ(shown.Name, "GAME\r     ");
    // The shown name has ten characters including its carriage return, so storing it back adds
    // another 0D at byte 11 and turns the former zeros into blanks. One read and store therefore
    // changes the name bytes.
    HED_SET(shown, image);
    EXPECT_EQ(range(image, 1, 16), hexBytes("47 41 4D 45 0D 20 20 20 20 20 0D 00 20 00 20 00"));

    // Every byte value other than zero shows as one character and is stored back as itself.
    for (int b = 1; b < 256; b += 16) {
        TapeImage all;
        // The blocks start at 1, 17 and so on up to 241. The last one would reach 256, which wraps
        // to zero and would be dropped on reading, so 1 stands in its place. With sixteen
        // characters there is no terminator or padding to disturb the comparison.
        for (int i = 0; i < 16; ++i)
            all.set(1 + i, static_cast<std::uint8_t>(b + i < 256 ? b + i : 1));
        HeaderFields f;
        HED_READ(all, f);
        TapeImage again;
        HED_SET(f, again);
        EXPECT_EQ(range(again, 1, 16), range(all, 1, 16)) << b;
    }
}

TEST(HedSetRead, LeaveTheRestOfTheImageAlone) {
    TapeImage image;
    // Neighbouring bytes differ, because the multiplier 7 is odd and 256 indexes in a row give 256
    // values, so a shifted or stray write is noticed.
    for (std::int64_t i = 0; i < TapeImage::kSize; ++i)
        image.set(i, static_cast<std::uint8_t>(i * 7 + 3));
    const TapeImage before = image;
    HeaderFields f;
    HED_READ(image, f);
    HED_SET(f, image);
    EXPECT_EQ(image.at(17), before.at(17));
    for (std::int64_t i = 24; i < TapeImage::kSize; ++i) ASSERT_EQ(image.at(i), before.at(i)) << i;
}

}  // namespace
}  // namespace tonemak
