#include "common/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "support/test_support.h"

namespace tonemak {
namespace {

struct ValueCase {
    const char* text;
    double value;
};

TEST(NumericValue, ReadsTheForgivingWay) {
    const ValueCase cases[] = {
        {"2000", 2000},   {"12abc", 12},
        {"-1.5e2", -150}, {"abc", 0},
        {"&h1F", 31},     {"&hff", 255},
        {"&hG1", 0},      {"&h100", 256},
        {"", 0},          {"  1 2\t3\n", 123},
        {"1,5", 1},       {"3.25", 3.25},
        {"+7", 7},        {".5", 0.5},
        {"5.", 5},        {"1e", 1},
        {"1e+", 1},       {"2E3", 2000},
        {"-", 0},         {"& h 1f", 31},
        {"&H", 0},        {"&hFFFFFFFF", 4294967295.0},
        {"1e-400", 0},    {"1.9", 1.9},
        {"\r5", 0},       {"0x10", 0},
        {"- 5", -5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumericValue(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(NumericValue, DecimalBeyondDoubleIsOverflow) {
    EXPECT_TONEMAK_ERROR(NumericValue("1e400"), 6, "Overflow");
    EXPECT_TONEMAK_ERROR(NumericValue("-9e999"), 6, "Overflow");
}

TEST(StrictInteger, AcceptsWholeNumbersAndRoundsHalfToEven) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"100", 100},      {" 250 ", 250},   {"12.6", 13},       {"12.5", 12}, {"13.5", 14},
        {"-3", -3},        {"+4", 4},        {"1e2", 100},       {"&H10", 16}, {"&hFFFF", -1},
        {"&H7FFF", 32767}, {"32767", 32767}, {"-32768", -32768}, {"0.5", 0},   {"1.5", 2},
        {".5", 0},         {"5.", 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strictInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(StrictInteger, RejectsWhatIsNoNumber) {
    for (const char* text :
         {"", " ", "-", "abc", "12abc", "1 2", "1e", "&H", "&HG", "1,5", "&H1 2"}) {
        EXPECT_TONEMAK_ERROR(strictInteger(text), 13, "Type mismatch");
    }
}

TEST(StrictInteger, RejectsWhatDoesNotFitSixteenBits) {
    for (const char* text : {"32768", "-32769", "1e9", "&H10000", "1e400"}) {
        EXPECT_TONEMAK_ERROR(strictInteger(text), 6, "Overflow");
    }
}

TEST(Stores, RoundHalfToEvenAndCheckRange) {
    EXPECT_EQ(storeByte(2.5), 2);
    EXPECT_EQ(storeByte(3.5), 4);
    EXPECT_EQ(storeByte(255.4), 255);
    EXPECT_EQ(storeByte(-0.5), 0);
    EXPECT_EQ(storeInt16(-32768.4), -32768);
    EXPECT_EQ(storeInt32(2147483647.0), 2147483647);
    EXPECT_EQ(storeInt32(-2.5), -2);
    EXPECT_TONEMAK_ERROR(storeByte(255.5), 6, "Overflow");
    EXPECT_TONEMAK_ERROR(storeByte(-0.51), 6, "Overflow");
    EXPECT_TONEMAK_ERROR(storeInt16(32767.5), 6, "Overflow");
    EXPECT_TONEMAK_ERROR(storeInt32(2147483647.5), 6, "Overflow");
    EXPECT_TONEMAK_ERROR(storeInt32(std::nan("")), 6, "Overflow");
}

TEST(Single, OverflowsBeyondTheLargestSingle) {
    EXPECT_EQ(toSingle(1.5), 1.5f);
    EXPECT_TONEMAK_ERROR(toSingle(1e39), 6, "Overflow");
    EXPECT_TONEMAK_ERROR(checkedFinite(std::numeric_limits<double>::infinity()), 6, "Overflow");
}

TEST(HexText, UpperCaseWithoutLeadingZeros) {
    EXPECT_EQ(hexText(0), "0");
    EXPECT_EQ(hexText(0xA5), "A5");
    EXPECT_EQ(hexText(4624), "1210");
    EXPECT_EQ(hexText(-1), "FFFFFFFF");
    EXPECT_EQ(hexText(-128), "FFFFFF80");
    EXPECT_EQ(hexFixed(5, 2), "05");
    EXPECT_EQ(hexFixed(-128, 4), "FF80");
    EXPECT_EQ(hexFixed(0x12345, 4), "2345");
}

TEST(FormatFixed, PatternWithRoundingHalfAwayFromZero) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {1e6 / (2000 * 1.5), 4, "333.3333"},
        {1e6 / (2100 * 1.5), 4, "317.4603"},
        {1e6 / (1200 * 1.5), 4, "555.5556"},
        {1e6 / (-2000 * 1.5), 4, "-333.3333"},
        {128.0 / 1151 * 100, 1, "11.1"},
        {100.0, 1, "100.0"},
        {0.0, 4, "0.0000"},
        {0.25, 1, "0.3"},
        {0.05, 1, "0.1"},
        {9.96, 1, "10.0"},
        {0.00004, 4, "0.0000"},
        {0.00005, 4, "0.0001"},
        {-0.00001, 2, "0.00"},
        {123456789.0, 0, "123456789"},
        {1e20, 1, "100000000000000000000.0"},
        {1.0 / 3, 3, "0.333"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value;
    }
}

TEST(FixedUnits, TheFigureFormatFixedShows) {
    const struct {
        double value;
        int decimals;
        std::int64_t units;
    } cases[] = {
        {129.0 / 2000 * 100, 1, 65},  // 6.45 on 15 digits: up, as formatFixed shows 6.5
        {128.0 / 1151 * 100, 1, 111},
        {100.0, 1, 1'000},
        {9.96, 1, 100},
        {0.04, 1, 0},
        {0.05, 1, 1},
        {0.00005, 4, 1},
        {1e6 / (-2000 * 1.5), 4, -3'333'333},
        {123456789.0, 0, 123'456'789},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixedUnits(c.value, c.decimals), c.units) << c.value;
    }
}

TEST(FormatDefault, FifteenSignificantDigits) {
    EXPECT_EQ(formatDefault(2939.9999999999995), "2940");
    EXPECT_EQ(formatDefault(1837.5), "1837.5");
    EXPECT_EQ(formatDefault(1633.3333333333335), "1633.33333333333");
    EXPECT_EQ(formatDefault(-2100.0000000000005), "-2100");
    EXPECT_EQ(formatDefault(0.44861), "0.44861");
}

}  // namespace
}  // namespace tonemak
