/*
 * Checks how Intel HEX text is cut into lines, stored in a tape image and verified, and how file
 * bytes become that text. Most tests are tables of named rows, each run by one parameterized test.
 * Small helpers build lines with a correct checksum, while malformed lines are spelled out by hand
 * in the rows. A conversion writes into a TapeImage and reports to a RecordingHost, and the test
 * then compares both with the row. Storing is lenient and verifying is strict, so one malformed
 * line can both store its bytes and appear in the returned list.
 */
#include "loaders/hex_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <utility>

#include "loaders/recording_host.h"
#include "support/test_support.h"

namespace tonemak {

// Found by GoogleTest beside the type, so that a failure shows the records.
void PrintTo(const BadHexRecord& bad, std::ostream* os);
void PrintTo(const BadHexRecord& bad, std::ostream* os) {
    *os << "line " << bad.line << ": " << bad.problem;
}

namespace {

using testing::hexBytes;
using testing::RecordingHost;

// One well-formed record line, ended by the carriage return HexText gives it.
std::string record(unsigned type, unsigned address, const std::string& dataDigits) {
    const std::vector<std::uint8_t> data = hexBytes(dataDigits);
    // The checksum covers the count, both address bytes, the type and the data. The address goes
    // in as two separate bytes because the sum is over bytes, not over the 16-bit value.
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (std::uint8_t byte : data) sum += byte;
    char head[16];
    // The colon, eight digits and the terminator take 10 of the 16 bytes. That layout holds for at
    // most 255 data bytes and an address up to FFFF; a larger value would widen its field and
    // shift those after it.
    std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address,
                  type);
    char checksum[3];
    // Two's complement of the sum's low byte. For AABB at 1200 the sum is 02+12+00+00+AA+BB = 179,
    // its low byte is 79, and 100-79 gives 87. The outer mask matters when the low byte is 0: 100
    // must become 00, not three digits.
    std::snprintf(checksum, sizeof checksum, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return head + dataDigits + checksum + "\r";
}
std::string data(unsigned address, const std::string& digits) {
    return record(0x00, address, digits);
}
// Equals record(0x01, 0, ""): the sum is 1, so the checksum is FF. It must stay above the tables,
// because objects in one source file are initialized from top to bottom and the rows copy this
// string.
const std::string kEnd = ":00000001FF\r";

// No row stores this value, so a byte the conversion writes, a padding zero included, differs from
// the untouched ones around it. Keep that true when adding rows.
constexpr std::uint8_t kFill = 0xE5;

TapeImage filledImage() {
    TapeImage image;
    for (std::int64_t i = 0; i < TapeImage::kSize; ++i) image.set(i, kFill);
    return image;
}

// A run of consecutive bytes, placed by image index and not by record address. The two differ by
// 128: address 1200 is 4608, which lands at index 4736.
struct Stored {
    std::int64_t index;
    std::string bytes;  // hexadecimal pairs
};

// The expected length is 128 plus the highest address written plus one, whatever order the records
// come in. WorkedExample stores 16 bytes from 1200, so it expects 128 + 4608 + 16 = 4752. With
// nothing stored the length is 128.
struct ConvertCase {
    const char* name;
    std::string text;
    std::int32_t imageLength;
    std::vector<Stored> stored;  // every byte the conversion writes; all others keep kFill
    std::vector<std::string> statuses;
};

// The explicit length carries the zero byte and what follows it into the string; converting from a
// plain literal would stop at the zero. The count includes that byte and the carriage return but
// not the literal's own terminator.
std::string withNul(const char* text, std::size_t length) {
    return std::string(text, length);
}

// Statuses show the address characters as the line holds them, without the base: after segment
// 0100 the base is 0100 * 10 = 1000, so a record at 0200 stores at 1200 yet shows 0200. Fields are
// taken by position, and digits missing at the end of a line read as zero, so count 04 over AABBCC
// stores AA, BB, the checksum CC and 00. A literal is split after \xE9 because a hexadecimal
// escape would swallow the digits behind it.
const ConvertCase kConvertCases[] = {
    {"WorkedExample",
     data(0x1200, "00112233445566778899AABBCCDDEEFF") + kEnd,
     4752,
     {{4736, "00112233445566778899AABBCCDDEEFF"}},
     {"Convert Adr =1200"}},
    {"LinesAfterTheEndRecordAreIgnored",
     data(0x1200, "AABB") + kEnd + data(0x1300, "CCDD") + "whatever\r",
     128 + 0x1202,
     {{128 + 0x1200, "AABB"}},
     {"Convert Adr =1200"}},
    {"AnyLineBeginningWithSevenZerosEnds",
     data(0x1200, "AA") + ":0000000000\r" + data(0x1300, "BB"),
     128 + 0x1201,
     {{128 + 0x1200, "AA"}},
     {"Convert Adr =1200"}},
    {"WithoutEndRecordEveryLineIsConverted",
     data(0x0000, "01") + data(0x0010, "02"),
     128 + 0x11,
     {{128, "01"}, {128 + 0x10, "02"}},
     {"Convert Adr =0000", "Convert Adr =0010"}},
    {"EndRecordAtANonZeroAddressEnds",
     data(0x0100, "AA") + record(0x01, 0x1234, "") + data(0x0200, "BB"),
     128 + 0x101,
     {{128 + 0x100, "AA"}},
     {"Convert Adr =0100"}},
    {"StartAddressRecordsBeforeDataStoreNothing",
     record(0x03, 0, "00001200") + record(0x05, 0, "00001200") + data(0x1200, "AABB") + kEnd,
     128 + 0x1202,
     {{128 + 0x1200, "AABB"}},
     {"Convert Adr =0000", "Convert Adr =0000", "Convert Adr =1200"}},
    {"StartAddressRecordsAfterDataDoNotCutTheBody",
     data(0x1200, "AABB") + record(0x03, 0, "00001200") + record(0x05, 0, "00001200") + kEnd,
     128 + 0x1202,
     {{128 + 0x1200, "AABB"}},
     {"Convert Adr =1200", "Convert Adr =0000", "Convert Adr =0000"}},
    {"UnknownRecordTypeStoresNothing",
     data(0x0010, "11") + record(0x07, 0x0000, "AABBCCDD"),
     128 + 0x11,
     {{128 + 0x10, "11"}},
     {"Convert Adr =0010", "Convert Adr =0000"}},
    {"ExtendedSegmentAddressMovesTheRecordsAfterIt",
     data(0x0010, "11") + record(0x02, 0, "0100") + data(0x0200, "AA") + record(0x02, 0, "0000") +
         data(0x0020, "BB") + kEnd,
     128 + 0x1201,
     {{128 + 0x10, "11"}, {128 + 0x1200, "AA"}, {128 + 0x20, "BB"}},
     {"Convert Adr =0010", "Convert Adr =0000", "Convert Adr =0200", "Convert Adr =0000",
      "Convert Adr =0020"}},
    {"ExtendedLinearAddressBackToZero",
     record(0x04, 0, "0001") + record(0x04, 0, "0000") + data(0x0100, "CC") + kEnd,
     128 + 0x101,
     {{128 + 0x100, "CC"}},
     {"Convert Adr =0000", "Convert Adr =0000", "Convert Adr =0100"}},
    {"ExtendedLinearAddressWithoutDataStoresNothing",
     record(0x04, 0, "0001") + kEnd,
     128,
     {},
     {"Convert Adr =0000"}},
    {"RecordsOutOfOrderKeepTheHighestEnd",
     data(0x2000, "AA") + data(0x1000, "BB") + kEnd,
     128 + 0x2001,
     {{128 + 0x2000, "AA"}, {128 + 0x1000, "BB"}},
     {"Convert Adr =2000", "Convert Adr =1000"}},
    {"BlankLineBeforeTheEndDoesNotCutTheBody",
     data(0x1200, "AA") + "\r" + kEnd,
     128 + 0x1201,
     {{128 + 0x1200, "AA"}},
     {"Convert Adr =1200", "Convert Adr ="}},
    {"ZeroCountRecordAtAHighAddressLeavesTheLength",
     data(0x1200, "AA") + data(0xFFF0, "") + kEnd,
     128 + 0x1201,
     {{128 + 0x1200, "AA"}},
     {"Convert Adr =1200", "Convert Adr =FFF0"}},
    {"LastByteThatFitsIsAtFBB4",
     data(0xFBB3, "1122") + kEnd,
     64565,
     {{64563, "1122"}},
     {"Convert Adr =FBB3"}},
    {"LowerCaseDigits",
     ":02abcd00aabb00\r" + kEnd,
     128 + 0xABCF,
     {{128 + 0xABCD, "AABB"}},
     {"Convert Adr =abcd"}},
    {"OtherStartCodeIsReadAtTheSamePositions",
     "X021200001122BB\r" + kEnd,
     128 + 0x1202,
     {{128 + 0x1200, "1122"}},
     {"Convert Adr =1200"}},
    {"LineWithoutStartCodeShiftsEveryField",
     // count 21, address 2000, type 0A: an unknown type, so nothing is stored
     "02120000AABB\r" + kEnd,
     128,
     {},
     {"Convert Adr =2000"}},
    {"WrongChecksumGoesUnnoticed",
     ":021200001122FF\r" + kEnd,
     128 + 0x1202,
     {{128 + 0x1200, "1122"}},
     {"Convert Adr =1200"}},
    {"CountBeyondTheDataReadsTheChecksumThenZeros",
     ":04120000AABBCC\r" + kEnd,
     128 + 0x1204,
     {{128 + 0x1200, "AABBCC00"}},
     {"Convert Adr =1200"}},
    {"NulByteEndsItsDigitPair",
     withNul(":02120000A\0BB00\r", 16) + kEnd,
     128 + 0x1202,
     {{128 + 0x1200, "0ABB"}},
     {"Convert Adr =1200"}},
    {"AddressCharactersShownAsUtf8",
     ":0012\xE9"
     "000000\r" +
         kEnd,
     128,
     {},
     {"Convert Adr =12\xC3\xA9"
      "0"}},
    {"EmptyText", "", 128, {}, {}},
    {"FirstLineIsTheEndRecord", kEnd + data(0x1200, "AA"), 128, {}, {}},
    {"LoneCarriageReturnEnds", "\r", 128, {}, {}},
    {"LastLineWithoutCarriageReturn",
     ":021200001122BB",
     128 + 0x1202,
     {{128 + 0x1200, "1122"}},
     {"Convert Adr =1200"}},
};

class Hex2BinConverts : public ::testing::TestWithParam<ConvertCase> {};

// Both images start from the same fill and the row's bytes are set in the expected one, so
// comparing them whole also catches a write outside the listed runs.
TEST_P(Hex2BinConverts, StoresTheRecordsAndShowsEach) {
    const ConvertCase& c = GetParam();
    TapeImage image = filledImage();
    TapeImage expected = filledImage();
    for (const Stored& s : c.stored) {
        const std::vector<std::uint8_t> bytes = hexBytes(s.bytes);
        for (std::size_t k = 0; k < bytes.size(); ++k)
            expected.set(s.index + static_cast<std::int64_t>(k), bytes[k]);
    }
    std::int32_t imageLength = 0;
    RecordingHost host;

    HEX2BIN(c.text, image, imageLength, host);

    EXPECT_EQ(imageLength, c.imageLength);
    // The whole comparison reports no position, so the loop after it checks the listed bytes one
    // by one and prints the index of each mismatch.
    EXPECT_TRUE(image == expected);
    for (const Stored& s : c.stored) {
        const std::vector<std::uint8_t> bytes = hexBytes(s.bytes);
        for (std::size_t k = 0; k < bytes.size(); ++k)
            EXPECT_EQ(image.at(s.index + static_cast<std::int64_t>(k)), bytes[k])
                << "index " << s.index + static_cast<std::int64_t>(k);
    }
    EXPECT_EQ(host.statuses, c.statuses);
    // The event count must match the number of statuses, one for each line shown.
    EXPECT_EQ(host.events, static_cast<int>(c.statuses.size()));
}

// The row's name becomes part of the test's name, so it has to be unique within its table and made
// of letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Records, Hex2BinConverts, ::testing::ValuesIn(kConvertCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The length is an output, not a running maximum over the caller's value: one byte at 0100 gives
// 385 even when the variable held 70000 or a negative number.
TEST(Hex2Bin, LengthDoesNotDependOnWhatItHeldBefore) {
    for (std::int32_t before : {0, 128, 70000, -5}) {
        TapeImage image;
        std::int32_t imageLength = before;
        RecordingHost host;
        HEX2BIN(data(0x0100, "AA") + kEnd, image, imageLength, host);
        EXPECT_EQ(imageLength, 128 + 0x101) << "before " << before;
    }
}

struct BeyondCase {
    const char* name;
    std::string text;
    const char* address;  // of the first byte that does not fit
    std::string lastStatus;
};

// The last index that fits is 64564, which is address FBB4, so FBB5 is the first one refused.
// Padding counts as data: with count 04 at FBB2, AA and BB go to FBB2 and FBB3, a zero to FBB4,
// and the next zero is refused at FBB5. The reported address includes the base: segment F000 gives
// F0000 and linear 0001 gives 10000.
const BeyondCase kBeyondCases[] = {
    {"ByteAtFBB5", data(0x1000, "11") + data(0xFBB5, "22") + kEnd, "FBB5", "Convert Adr =FBB5"},
    {"RecordRunningPastTheEnd", data(0xFBB4, "1122") + kEnd, "FBB5", "Convert Adr =FBB4"},
    {"ZeroPaddedCountPastTheEnd", ":04FBB200AABB\r", "FBB5", "Convert Adr =FBB2"},
    {"SegmentBasePushesBeyond", record(0x02, 0, "F000") + data(0x0000, "11"), "F0000",
     "Convert Adr =0000"},
    {"NonZeroLinearBase", record(0x04, 0, "0001") + data(0x0000, "11"), "10000",
     "Convert Adr =0000"},
};

class Hex2BinRefuses : public ::testing::TestWithParam<BeyondCase> {};

TEST_P(Hex2BinRefuses, DataBeyondTheImage) {
    const BeyondCase& c = GetParam();
    TapeImage image;
    std::int32_t imageLength = 0;
    RecordingHost host;
    EXPECT_TONEMAK_ERROR(HEX2BIN(c.text, image, imageLength, host, "/some/where/GAME.hex"), 9,
                         "Subscript out of range (HEX data at address " + std::string(c.address) +
                             " lies beyond the tape image): /some/where/GAME.hex");
    // Calling back() on an empty vector is undefined, so the test stops here if there is no
    // status. The last status must be the refused record's own, which shows that a record is
    // announced before its bytes are stored.
    ASSERT_FALSE(host.statuses.empty());
    EXPECT_EQ(host.statuses.back(), c.lastStatus);
}

INSTANTIATE_TEST_SUITE_P(Records, Hex2BinRefuses, ::testing::ValuesIn(kBeyondCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Caught by hand so that the number, the path and the full message can each be checked. Without a
// path argument the message must end at the closing parenthesis, with no colon after it.
TEST(Hex2Bin, WithoutPathTheErrorNamesNone) {
    TapeImage image;
    std::int32_t imageLength = 0;
    RecordingHost host;
    try {
        HEX2BIN(data(0xFBB5, "22"), image, imageLength, host);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 9);
        EXPECT_EQ(e.path(), "");
        EXPECT_STREQ(
            e.what(),
            "Subscript out of range (HEX data at address FBB5 lies beyond the tape image)");
    }
}

struct CutCase {
    const char* name;
    std::string text;
    std::string line;
    std::string rest;
};

// The carriage return stays on the cut line, which keeps a blank line, "\r", distinct from no line
// at all, "". Text without a carriage return yields an empty line and is left whole in the rest.
const CutCase kCutCases[] = {
    {"Empty", "", "", ""},
    {"NoCarriageReturn", "abc", "", "abc"},
    {"LoneCarriageReturn", "\r", "\r", ""},
    {"TwoLines", "ab\rcd\r", "ab\r", "cd\r"},
    {"EmptyLineFirst", "\r\r", "\r", "\r"},
    {"LineFeedIsNoLineEnd", "a\nb\rc", "a\nb\r", "c"},
    {"NulIsAnOrdinaryCharacter", std::string("a\0b\rc", 5), std::string("a\0b\r", 4), "c"},
};

class LineCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(LineCut, CutsTheFirstLineWithoutCopying) {
    const CutCase& c = GetParam();
    // The string that both views point into; it has to outlive them for the pointer comparisons
    // below.
    const std::string text = c.text;
    std::string_view rest = text;
    const std::string_view line = LINE_CUT(rest);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(rest, c.rest);
    // Views into the text itself, not copies.
    if (!line.empty()) {
        EXPECT_EQ(line.data(), text.data());
    }
    // The rest must end exactly where the text ends, even when it is empty, so a
    // default-constructed view would not do after the last line has been cut.
    EXPECT_EQ(rest.data() + rest.size(), text.data() + text.size());
}

INSTANTIATE_TEST_SUITE_P(Texts, LineCut, ::testing::ValuesIn(kCutCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct ItemCase {
    const char* name;
    std::string file;
    std::string hexText;
    int items;
};

// A comma or a line end closes an item, and CR LF counts as one line end while LF CR counts as
// two. A comma at the very end still opens an empty last item, so "a," gives two, whereas a final
// line end adds none. In the last row 65535 letters put the CR at offset 65535 and the LF at
// 65536, on either side of a 64 KiB boundary, where the pair must still count once.
const ItemCase kItemCases[] = {
    {"Empty", "", "", 0},
    {"CrLf", "a\r\nbc\r\n", "a\rbc\r", 2},
    {"CrOnly", "a\rbc\r", "a\rbc\r", 2},
    {"LfOnly", "a\nbc\n", "a\rbc\r", 2},
    {"LastLineWithoutLineEnd", "a\r\nbc", "a\rbc\r", 2},
    {"BlankLine", "a\r\n\r\nb\r\n", "a\r\rb\r", 3},
    {"LfThenCrIsTwoLineEnds", "a\n\rb", "a\r\rb\r", 3},
    {"OnlyALineEnd", "\r\n", "\r", 1},
    {"CommasSplitItems", "a,b\r\nc,d", "a\rb\rc\rd\r", 4},
    {"CommaBeforeLineEnd", "a,\r\nb", "a\r\rb\r", 3},
    {"CommaAtTheEnd", "a,", "a\r\r", 2},
    {"NulByte", std::string("a\0b\r\n", 5), std::string("a\0b\r", 4), 1},
    {"HighBytesKept", "\xE9\xFF\r\n", "\xE9\xFF\r", 1},
    {"CrLfSplitAcrossReads", std::string(65535, 'x') + "\r\nyz", std::string(65535, 'x') + "\ryz\r",
     2},
};

class HexTextOf : public ::testing::TestWithParam<ItemCase> {};

TEST_P(HexTextOf, OneCarriageReturnAfterEachItem) {
    const ItemCase& c = GetParam();
    const std::vector<std::uint8_t> bytes(c.file.begin(), c.file.end());
    RecordingHost host;

    EXPECT_EQ(hexTextOf(bytes, host), c.hexText);

    std::vector<std::string> expected;
    // Items are numbered from 1, and an empty item takes a number too.
    for (int n = 1; n <= c.items; ++n) expected.push_back("Load line =" + std::to_string(n));
    EXPECT_EQ(host.statuses, expected);
    EXPECT_EQ(host.events, c.items);
}

INSTANTIATE_TEST_SUITE_P(Files, HexTextOf, ::testing::ValuesIn(kItemCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- verifying the records ----

struct ProblemCase {
    const char* name;
    std::string line;     // without its carriage return
    const char* problem;  // null for a good record
};

// A count of n calls for 10 + 2n digits: two for the count, four for the address, two for the type
// and two for the checksum, so 03 calls for 16. Character positions start at 1 with the colon,
// which makes the Z in ":0212Z" character 6. A wrong digit count is reported ahead of a wrong
// checksum, as the row with count 04 shows: its bytes call for 85, not CC.
const ProblemCase kProblemCases[] = {
    {"GoodData", ":10120000112233445566778899AABBCCDDEEFF00E6", nullptr},
    {"GoodEndRecord", ":00000001FF", nullptr},
    {"GoodLowerCase", ":02120000aabb87", nullptr},
    {"GoodExtendedLinearAddress", ":020000040000FA", nullptr},
    {"WrongChecksum", ":02120000AABB01", "its checksum is 01, where its bytes call for 87"},
    {"WrongChecksumOfTheEndRecord", ":00000001FE",
     "its checksum is FE, where its bytes call for FF"},
    {"ChecksumOfZeroBytes", ":0000000000", nullptr},
    {"NoColon", "02120000AABB00", "it does not begin with a colon"},
    {"AnotherStartCode", ";02120000AABB00", "it does not begin with a colon"},
    {"NonHexDigit", ":0212Z000AABB00", "character 6 ('Z') is no hexadecimal digit"},
    {"NulByte", std::string(":02120000A\0BB00", 15),
     "character 11 (byte 00) is no hexadecimal digit"},
    {"TrailingBlank", ":02120000AABB00 ", "character 16 (' ') is no hexadecimal digit"},
    {"CutShort", ":0212", "it is cut short: 4 digits, where a record has 10 or more"},
    {"ColonAlone", ":", "it is cut short: 0 digits, where a record has 10 or more"},
    {"OddDigitCount", ":03120000AABBC", "its byte count 03 calls for 16 digits, and it holds 13"},
    {"CountLargerThanTheData", ":04120000AABBCC",
     "its byte count 04 calls for 18 digits, and it holds 14"},
    {"CountSmallerThanTheData", ":01120000AABB00",
     "its byte count 01 calls for 12 digits, and it holds 14"},
};

class HexRecordProblem : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(HexRecordProblem, SaysWhatIsWrong) {
    const ProblemCase& c = GetParam();
    const std::optional<std::string> problem = hexRecordProblem(c.line);
    if (c.problem == nullptr) {
        // The message after << is evaluated only when the expectation fails, which is when the
        // optional holds a value, so the dereference is valid.
        EXPECT_FALSE(problem) << *problem;
    } else {
        ASSERT_TRUE(problem);
        EXPECT_EQ(*problem, c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, HexRecordProblem, ::testing::ValuesIn(kProblemCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct BadRecordsCase {
    const char* name;
    std::string text;
    std::vector<BadHexRecord> bad;
};

// Well formed except for the checksum: 02+12+00+00+AA+BB calls for 87, and the line says 01.
const std::string kBadChecksum = ":02120000AABB01\r";

// Line numbers start at 1 and count good and blank lines too, so each one points at the place in
// the text and not at the record's rank.
const BadRecordsCase kBadRecordsCases[] = {
    {"AllGood", data(0x1200, "AABB") + data(0x1300, "CC") + kEnd, {}},
    {"OneBadAmongGood",
     data(0x1200, "AABB") + kBadChecksum + kEnd,
     {{2, "its checksum is 01, where its bytes call for 87"}}},
    {"EachBadLineByItsNumber",
     "0212000000AABB\r" + data(0x1300, "CC") + kBadChecksum + kEnd,
     {{1, "it does not begin with a colon"},
      {3, "its checksum is 01, where its bytes call for 87"}}},
    // A blank line holds no record: it is not counted as one, but it is a line.
    {"BlankLinesAreNoRecords",
     "\r" + kBadChecksum + "\r" + kEnd,
     {{2, "its checksum is 01, where its bytes call for 87"}}},
    {"TheEndRecordIsVerified",
     data(0x1200, "AABB") + ":00000001FE\r",
     {{2, "its checksum is FE, where its bytes call for FF"}}},
    {"LinesAfterTheEndAreNotRead", data(0x1200, "AABB") + kEnd + kBadChecksum + "junk\r", {}},
};

class Hex2BinVerifies : public ::testing::TestWithParam<BadRecordsCase> {};

// Compares the returned list in full, so an extra, missing or reordered entry fails as well. The
// stored bytes are checked separately in ABadChecksumLoadsAsWritten.
TEST_P(Hex2BinVerifies, GivesTheBadRecordsAndStillLoadsThem) {
    const BadRecordsCase& c = GetParam();
    TapeImage image = filledImage();
    std::int32_t imageLength = 0;
    RecordingHost host;

    EXPECT_EQ(HEX2BIN(c.text, image, imageLength, host), c.bad);
}

INSTANTIATE_TEST_SUITE_P(Texts, Hex2BinVerifies, ::testing::ValuesIn(kBadRecordsCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A plain test may share the fixture's name because the parameterized ones are registered under
// the prefix Texts/. A checksum mismatch is reported but neither skips the record nor alters its
// bytes, and the length grows as for a good one.
TEST(Hex2BinVerifies, ABadChecksumLoadsAsWritten) {
    TapeImage image = filledImage();
    std::int32_t imageLength = 0;
    RecordingHost host;
    HEX2BIN(kBadChecksum + kEnd, image, imageLength, host);
    EXPECT_EQ(image.at(128 + 0x1200), 0xAA);
    EXPECT_EQ(image.at(128 + 0x1201), 0xBB);
    EXPECT_EQ(imageLength, 128 + 0x1202);
}

}  // namespace
}  // namespace tonemak
