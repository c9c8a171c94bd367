/*
 * Checks the conversions from baud rate to short pulse width and back, and the snapping of a rate
 * to whole samples. Tables pair input text with the exact output text, so the number of decimals
 * is tested too, or with the expected error.
 */
#include "signal/baud_rate.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tonemak {
namespace {

struct TextCase {
    const char* input;
    const char* output;
};

struct FailureCase {
    const char* input;
    int number;
    const char* message;
};

// The rows follow 2,000,000 / (3 x baud): 2000 gives 333.3333. A sign carries through, and &h7D0
// is 2000 in hexadecimal.
TEST(ShortPulseWidth, FromTheBaudRate) {
    const TextCase rows[] = {
        {"2000", "333.3333"},   {"2100", "317.4603"}, {"1200", "555.5556"},
        {"-2000", "-333.3333"}, {"1e6", "0.6667"},    {"&h7D0", "333.3333"},
    };
    for (const auto& row : rows) EXPECT_EQ(shortPulseWidthText(row.input), row.output) << row.input;
}

// Empty and non-numeric text count as zero. 1e-320 is not zero, but its quotient passes the
// largest double.
TEST(ShortPulseWidth, Failures) {
    const FailureCase rows[] = {
        {"", 11, "Division by zero"},
        {"0", 11, "Division by zero"},
        {"abc", 11, "Division by zero"},
        {"1e-320", 6, "Overflow"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_TONEMAK_ERROR(shortPulseWidthText(row.input), row.number, row.message);
    }
}

// Three decimals hide what the width lost in rounding: 333.3333 gives about 2000.0002, shown as
// 2000.000.
TEST(BaudRateForWidth, InvertsTheWidth) {
    const TextCase rows[] = {
        {"333.3333", "2000.000"},   {"317.4603", "2100.000"}, {"555.5556", "1200.000"},
        {"-333.3333", "-2000.000"}, {"500", "1333.333"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(baudRateTextForWidth(row.input), row.output) << row.input;
}

TEST(BaudRateForWidth, Failures) {
    const FailureCase rows[] = {
        {"", 11, "Division by zero"},
        {"0", 11, "Division by zero"},
        {"x", 11, "Division by zero"},
        {"1e-320", 6, "Overflow"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_TONEMAK_ERROR(baudRateTextForWidth(row.input), row.number, row.message);
    }
}

// The rows round 14,700 / baud to whole samples and divide back: 2000 gives 7.35, so 7 samples and
// 2100. Ties go to even: 4200 gives 3.5, so 4 and 3675, while 5880 gives 2.5, so 2 and 7350.
TEST(HighCompress, SnapsToWholeSamples) {
    const TextCase rows[] = {
        {"2000", "2100"},
        {"1200", "1225"},
        {"3000", "2940"},
        {"1800", "1837.5"},
        {"1600", "1633.33333333333"},
        {"4200", "3675"},
        {"5880", "7350"},
        {"1400", "1470"},
        {"2205", "2100"},
        {"-2000", "-2100"},
        {"2100", "2100"},
        // 22,050 x (1 / 2,940) lies a hair below 7.5 and 22,050 x (1 / 420) a hair above 52.5:
        // taking the reciprocal first decides which way they round.
        {"1960", "2100"},
        {"280", "277.358490566038"},
        {"-280", "-277.358490566038"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(highCompressBaudText(row.input), row.output) << row.input;
}

// The sample count must be nonzero after rounding and fit a signed 16-bit integer, whose largest
// value is 32,767.
TEST(HighCompress, Failures) {
    const FailureCase rows[] = {
        {"30000", 11, "Division by zero"},  // 0.49 samples rounds to none
        {"29400", 11, "Division by zero"},  // 0.5 goes to the even 0
        {"-29400", 11, "Division by zero"},
        {"0", 11, "Division by zero"},
        {"", 11, "Division by zero"},
        {"0.4", 6, "Overflow"},  // 36,750 samples do not fit 16 bits
        {"0.001", 6, "Overflow"},
        {"1e-320", 6, "Overflow"},
    };
    for (const auto& row : rows) {
        // Names the failing row, as all rows share the check below.
        SCOPED_TRACE(row.input);
        EXPECT_TONEMAK_ERROR(highCompressBaudText(row.input), row.number, row.message);
    }
}

}  // namespace
}  // namespace tonemak
