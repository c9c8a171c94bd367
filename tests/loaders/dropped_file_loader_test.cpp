#include "loaders/dropped_file_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "loaders/recording_host.h"
#include "support/test_support.h"
#include "support/used_state.h"

namespace tonemak {
namespace {

using testing::hexBytes;
using testing::RecordingHost;
using testing::TempDir;
using testing::writeFile;

const char* const kMztDone = " MZ Tape image File load completion";
const char* const kDatDone = " MZ dat File load completion";
const char* const kHexDone = " Intel hex File load completion";

// What the window holds between drops.
struct Window {
    TapeState state;
    HeaderFields fields;
    std::string pathLine;
    RecordingHost host;

    void drop(const std::string& path) { loadDroppedFile(path, state, fields, pathLine, host); }
};

// A window that has loaded something before, so that a load that changes too much, or too
// little, shows.
Window usedWindow() {
    Window w;
    tonemak::testing::makeUsed(w.state, w.fields, w.pathLine);
    return w;
}

std::vector<std::uint8_t> pattern(std::size_t length, unsigned seed) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t k = 0; k < length; ++k)
        bytes[k] = static_cast<std::uint8_t>((k * 13 + seed) & 0xFF);
    return bytes;
}

std::vector<std::uint8_t> range(const TapeImage& image, std::int64_t first, std::int64_t count) {
    std::vector<std::uint8_t> bytes;
    for (std::int64_t i = first; i < first + count; ++i) bytes.push_back(image.at(i));
    return bytes;
}

HeaderFields fieldsOf(const TapeImage& image) {
    HeaderFields fields;
    HED_READ(image, fields);
    return fields;
}

// ---- the type of a dropped file ----

struct KindCase {
    const char* name;
    std::string path;
    FileKind kind;
};

const KindCase kKindCases[] = {
    {"Mzt", "/a/GAME.mzt", FileKind::Mzt},
    {"MztUpperCase", "PROG.MZT", FileKind::Mzt},
    {"DatMixedCase", "prog.Dat", FileKind::Dat},
    {"HexUpperCase", "A.HEX", FileKind::Hex},
    {"ExtensionAlone", ".hex", FileKind::Hex},
    {"NoDot", "/a/xmzt", FileKind::Other},
    {"LastExtensionCounts", "x.mzt.dat", FileKind::Dat},
    {"OtherExtension", "notes.txt", FileKind::Other},
    {"TooShort", "mzt", FileKind::Other},
    {"Empty", "", FileKind::Other},
    {"ExtensionOfAFolder", "/a/b.mzt/c", FileKind::Other},
    {"NonAsciiName", "/a/\xC3\xA9t\xC3\xA9.mzt", FileKind::Mzt},
    {"NonAsciiBeforeExtensionCountsAsOneCharacter", "/a/x\xC3\xA9mzt", FileKind::Other},
};

class FileKindOf : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKindOf, LastFourCharactersInAnyCase) {
    EXPECT_EQ(fileKind(GetParam().path), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Paths, FileKindOf, ::testing::ValuesIn(kKindCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- files of any letter case load like their lower-case forms ----

struct CaseCase {
    const char* name;
    const char* fileName;
    std::string content;
    const char* status;
    std::int32_t imageLength;
};

const std::string kHexTwoBytes = ":02120000AABB00\r\n:00000001FF\r\n";

const CaseCase kCaseCases[] = {
    {"MztUpper", "PROG.MZT", std::string(130, 'M'), kMztDone, 130},
    {"MztLower", "prog.mzt", std::string(130, 'M'), kMztDone, 130},
    {"DatMixed", "prog.Dat", std::string(10, 'D'), kDatDone, 138},
    {"DatLower", "prog.dat", std::string(10, 'D'), kDatDone, 138},
    {"HexUpper", "A.HEX", kHexTwoBytes, kHexDone, 128 + 0x1202},
    {"HexLower", "a.hex", kHexTwoBytes, kHexDone, 128 + 0x1202},
    {"LastExtensionCounts", "x.mzt.dat", std::string(10, 'D'), kDatDone, 138},
};

class AnyLetterCase : public ::testing::TestWithParam<CaseCase> {};

TEST_P(AnyLetterCase, LoadsByItsType) {
    const CaseCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.fileName);
    writeFile(path, c.content);
    Window w;
    w.drop(path);
    EXPECT_EQ(w.state.ImageLength, c.imageLength);
    EXPECT_EQ(w.state.BasePath, path.substr(0, path.size() - 4));
    EXPECT_EQ(w.pathLine, path);
    ASSERT_FALSE(w.host.statuses.empty());
    EXPECT_EQ(w.host.statuses.front(), "");
    EXPECT_EQ(w.host.statuses.back(), c.status);
}

INSTANTIATE_TEST_SUITE_P(Files, AnyLetterCase, ::testing::ValuesIn(kCaseCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- a file of another type ----

TEST(OtherType, OnlySetsBasePathAndClearsTheStatusLine) {
    TempDir dir;
    writeFile(dir.file("notes.txt"), std::string("text"));
    std::filesystem::create_directory(dir.file("folder"));
    for (const std::string& path :
         {dir.file("notes.txt"), dir.file("GAMExmzt"), dir.file("missing.bin"), dir.file("folder"),
          std::string("ab")}) {
        Window w = usedWindow();
        const Window before = usedWindow();
        w.drop(path);
        TapeState expected = before.state;
        expected.BasePath = path.size() > 4 ? path.substr(0, path.size() - 4) : "";
        EXPECT_TRUE(w.state == expected) << path;
        EXPECT_EQ(w.state.BasePath, expected.BasePath);
        EXPECT_EQ(w.fields, before.fields) << path;
        EXPECT_EQ(w.pathLine, before.pathLine) << path;
        EXPECT_EQ(w.host.statuses, std::vector<std::string>{""}) << path;
        EXPECT_EQ(w.host.events, 0);
    }
}

TEST(OtherType, BasePathLosesFourCharactersNotBytes) {
    Window w;
    w.drop("/a/GAME.t\xC3\xA9t");  // ".tét": four characters, five bytes
    EXPECT_EQ(w.state.BasePath, "/a/GAME");
    w.drop("/a/GAME\xFF.bin");  // a byte that is no UTF-8 is one character, kept as it is
    EXPECT_EQ(w.state.BasePath, "/a/GAME\xFF");
}

// ---- ".mzt" ----

struct MztCase {
    const char* name;
    std::size_t length;
};

const MztCase kMztCases[] = {
    {"Empty", 0},           {"HundredBytesNoBody", 100}, {"HeaderOnly", 128},
    {"HeaderAndBody", 162}, {"Largest", 64565},
};

class MztLoad : public ::testing::TestWithParam<MztCase> {};

TEST_P(MztLoad, CopiesTheFileFromIndexZero) {
    const MztCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("GAME.mzt");
    const std::vector<std::uint8_t> file = pattern(c.length, 1);
    writeFile(path, file);
    Window w = usedWindow();

    w.drop(path);

    TapeState expected = usedWindow().state;
    for (std::size_t k = 0; k < file.size(); ++k)
        expected.image.set(static_cast<std::int64_t>(k), file[k]);
    expected.ImageLength = static_cast<std::int32_t>(c.length);
    expected.BasePath = dir.file("GAME");
    EXPECT_TRUE(w.state == expected);
    EXPECT_EQ(w.state.ImageLength, static_cast<std::int32_t>(c.length));
    EXPECT_EQ(w.state.HexText, "old\r");
    EXPECT_EQ(w.fields, fieldsOf(expected.image));
    EXPECT_EQ(w.pathLine, path);
    EXPECT_EQ(w.host.statuses, (std::vector<std::string>{"", kMztDone}));
    EXPECT_EQ(w.host.events, 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, MztLoad, ::testing::ValuesIn(kMztCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MztLoad, EmptyFileShowsTheUnchangedHeader) {
    TempDir dir;
    const std::string path = dir.file("EMPTY.mzt");
    writeFile(path, std::string());
    Window w = usedWindow();
    const TapeImage imageBefore = w.state.image;
    w.drop(path);
    EXPECT_EQ(w.state.ImageLength, 0);
    EXPECT_TRUE(w.state.image == imageBefore);
    EXPECT_EQ(w.fields.Type, "03");    // byte 0 of the earlier image
    EXPECT_EQ(w.fields.Size, "8881");  // bytes 19 and 18
    EXPECT_EQ(w.host.statuses.back(), kMztDone);
}

TEST(MztLoad, HeaderFieldsComeFromTheFile) {
    TempDir dir;
    const std::string path = dir.file("HELLO.mzt");
    std::vector<std::uint8_t> file =
        hexBytes("01 48 45 4C 4C 4F 0D 20 20 20 20 20 20 20 20 20 20 00 22 00 00 12 00 12");
    file.resize(128 + 0x22, 0xC9);
    writeFile(path, file);
    Window w;
    w.drop(path);
    EXPECT_EQ(w.fields, (HeaderFields{"01", "HELLO\r          ", "0022", "1200", "1200"}));
    EXPECT_EQ(w.state.ImageLength, 162);
}

// ---- ".dat" ----

struct DatCase {
    const char* name;
    std::size_t length;
    const char* size;
    const char* sizeBytes;  // bytes 18 and 19
};

const DatCase kDatCases[] = {
    {"Empty", 0, "0000", "00 00"},
    {"OneByte", 1, "0001", "01 00"},
    {"Small", 34, "0022", "22 00"},
    {"NotQuiteAHeader", 127, "007F", "7F 00"},
    {"JustOverAHeader", 129, "0081", "81 00"},
    {"Largest", 64437, "FBB5", "B5 FB"},
};

class DatLoad : public ::testing::TestWithParam<DatCase> {};

TEST_P(DatLoad, BodyBehindADefaultHeader) {
    const DatCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("GAME.dat");
    const std::vector<std::uint8_t> file = pattern(c.length, 5);
    writeFile(path, file);
    Window w = usedWindow();

    w.drop(path);

    EXPECT_EQ(w.state.ImageLength, static_cast<std::int32_t>(c.length + 128));
    EXPECT_EQ(range(w.state.image, 128, static_cast<std::int64_t>(c.length)), file);
    EXPECT_EQ(w.fields, (HeaderFields{"01", "GAME\r     ", c.size, "0000", "0000"}));
    EXPECT_EQ(w.state.image.at(0), 0x01);
    EXPECT_EQ(range(w.state.image, 1, 16),
              hexBytes("47 41 4D 45 0D 00 20 00 20 00 20 00 20 00 20 00"));
    EXPECT_EQ(range(w.state.image, 18, 6), hexBytes(std::string(c.sizeBytes) + " 00 00 00 00"));

    // Nothing else of the image moves: byte 17, bytes 24 to 127 and what lies beyond the body.
    TapeState expected = usedWindow().state;
    for (std::int64_t i : {0, 18, 19, 20, 21, 22, 23}) expected.image.set(i, w.state.image.at(i));
    for (std::int64_t i = 1; i <= 16; ++i) expected.image.set(i, w.state.image.at(i));
    for (std::size_t k = 0; k < file.size(); ++k)
        expected.image.set(128 + static_cast<std::int64_t>(k), file[k]);
    expected.ImageLength = static_cast<std::int32_t>(c.length + 128);
    expected.BasePath = dir.file("GAME");
    EXPECT_TRUE(w.state == expected);

    EXPECT_EQ(w.pathLine, path);
    EXPECT_EQ(w.host.statuses, (std::vector<std::string>{"", kDatDone}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, DatLoad, ::testing::ValuesIn(kDatCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct HeaderDatCase {
    const char* name;
    std::function<Window()> before;
    std::int32_t imageLength;
};

const HeaderDatCase kHeaderDatCases[] = {
    {"RightAfterStart", [] { return Window(); }, 0},
    {"AfterAProgram", usedWindow, 1000},
};

class HeaderDat : public ::testing::TestWithParam<HeaderDatCase> {};

TEST_P(HeaderDat, ReplacesTheHeaderAndKeepsTheBodyAndLength) {
    const HeaderDatCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("HEAD.dat");
    std::vector<std::uint8_t> file = pattern(128, 9);
    file[0] = 0x05;
    file[18] = 0x34;
    file[19] = 0x12;
    writeFile(path, file);
    Window w = c.before();

    w.drop(path);

    TapeState expected = c.before().state;
    for (std::size_t k = 0; k < 128; ++k) expected.image.set(static_cast<std::int64_t>(k), file[k]);
    expected.BasePath = dir.file("HEAD");
    EXPECT_TRUE(w.state == expected);
    EXPECT_EQ(w.state.ImageLength, c.imageLength);
    EXPECT_EQ(w.fields, fieldsOf(expected.image));
    EXPECT_EQ(w.fields.Type, "05");
    EXPECT_EQ(w.fields.Size, "1234");
    EXPECT_EQ(w.pathLine, path);
    EXPECT_EQ(w.host.statuses, (std::vector<std::string>{"", kDatDone}));
}

INSTANTIATE_TEST_SUITE_P(Windows, HeaderDat, ::testing::ValuesIn(kHeaderDatCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HeaderDat, A128ByteMztInsteadSetsTheLength) {
    TempDir dir;
    writeFile(dir.file("HEAD.mzt"), pattern(128, 9));
    writeFile(dir.file("HEAD.dat"), pattern(128, 9));
    Window mzt;
    mzt.drop(dir.file("HEAD.mzt"));
    Window dat;
    dat.drop(dir.file("HEAD.dat"));
    EXPECT_EQ(mzt.state.ImageLength, 128);
    EXPECT_EQ(dat.state.ImageLength, 0);
    EXPECT_TRUE(mzt.state.image == dat.state.image);
    EXPECT_EQ(mzt.fields, dat.fields);
}

// ---- the default Name ----

struct NameCase {
    const char* name;
    const char* fileName;   // inside the test's folder
    const char* nameBytes;  // header bytes 1 to 16
};

const NameCase kNameCases[] = {
    {"AfterTheLastSlash", "GAME.dat", "47 41 4D 45 0D 00 20 00 20 00 20 00 20 00 20 00"},
    {"AfterTheLastBackslash", "C:\\work\\AB.dat",
     "41 42 0D 00 20 00 20 00 20 00 20 00 20 00 20 00"},
    {"ExtensionOfTheFirstTypeStays", "x.mzt.dat",
     "78 2E 6D 7A 74 0D 00 20 00 20 00 20 00 20 00 20"},
    {"CutToSixteenBytes", "ABCDEFGHIJKLMNOPQRS.dat",
     "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50"},
    {"NonAsciiInTheCodePage", "\xC3\xA9t\xC3\xA9.dat",
     "E9 74 E9 0D 00 20 00 20 00 20 00 20 00 20 00 20"},
    {"HexFile", "PROG.hex", "50 52 4F 47 0D 00 20 00 20 00 20 00 20 00 20 00"},
};

class DefaultName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DefaultName, IsTheFileNameWithoutItsExtension) {
    const NameCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.fileName);
    writeFile(path, std::string());
    Window w = usedWindow();
    w.drop(path);
    EXPECT_EQ(range(w.state.image, 1, 16), hexBytes(c.nameBytes));
}

INSTANTIATE_TEST_SUITE_P(Paths, DefaultName, ::testing::ValuesIn(kNameCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- ".hex" ----

TEST(HexLoad, WorkedExample) {
    TempDir dir;
    const std::string path = dir.file("GAME.hex");
    const std::string line = ":10120000112233445566778899AABBCCDDEEFF0011";
    writeFile(path, line + "\r\n:00000001FF\r\n");
    Window w = usedWindow();

    w.drop(path);

    EXPECT_EQ(range(w.state.image, 4736, 16),
              hexBytes("11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00"));
    EXPECT_EQ(w.state.ImageLength, 4752);
    EXPECT_EQ(w.fields, (HeaderFields{"01", "GAME\r     ", "1210", "0000", "0000"}));
    EXPECT_EQ(range(w.state.image, 0, 17),
              hexBytes("01 47 41 4D 45 0D 00 20 00 20 00 20 00 20 00 20 00"));
    EXPECT_EQ(w.state.image.at(17), usedWindow().state.image.at(17));
    EXPECT_EQ(range(w.state.image, 18, 6), hexBytes("10 12 00 00 00 00"));
    EXPECT_EQ(w.state.HexText, line + "\r:00000001FF\r");
    EXPECT_EQ(w.state.BasePath, dir.file("GAME"));
    EXPECT_EQ(w.pathLine, path);
    EXPECT_EQ(w.host.statuses, (std::vector<std::string>{"", "Load line =1", "Load line =2",
                                                         "Convert Adr =1200", kHexDone}));
    EXPECT_EQ(w.host.events, 3);

    // Body bytes outside the record keep what the earlier load left.
    TapeState expected = usedWindow().state;
    for (std::int64_t i = 0; i < 24; ++i) expected.image.set(i, w.state.image.at(i));
    for (std::int64_t i = 4736; i < 4752; ++i) expected.image.set(i, w.state.image.at(i));
    expected.ImageLength = 4752;
    expected.BasePath = dir.file("GAME");
    expected.HexText = w.state.HexText;
    EXPECT_TRUE(w.state == expected);
}

TEST(HexLoad, LoadLineCountsEveryItemWhateverItHolds) {
    TempDir dir;
    const std::string path = dir.file("TEXT.hex");
    writeFile(path, std::string("first\r\nsecond\r\nthird\r\n"));
    Window w;
    w.drop(path);
    ASSERT_GE(w.host.statuses.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(w.host.statuses.begin(), w.host.statuses.begin() + 4),
              (std::vector<std::string>{"", "Load line =1", "Load line =2", "Load line =3"}));
    EXPECT_EQ(w.host.statuses.back(), kHexDone);
}

struct LineEndCase {
    const char* name;
    std::string file;
};

const LineEndCase kLineEndCases[] = {
    {"CrLf", ":02120000AABB00\r\n:01200000CC00\r\n:00000001FF\r\n"},
    {"CrOnly", ":02120000AABB00\r:01200000CC00\r:00000001FF\r"},
    {"LfOnly", ":02120000AABB00\n:01200000CC00\n:00000001FF\n"},
    {"NoFinalLineEnd", ":02120000AABB00\r\n:01200000CC00\r\n:00000001FF"},
    {"Commas", ":02120000AABB00,:01200000CC00\r\n:00000001FF\r\n"},
    {"NoEndRecord", ":02120000AABB00\r\n:01200000CC00\r\n"},
    {"LowerCase", ":02120000aabb00\r\n:01200000cc00\r\n:00000001ff\r\n"},
    {"BlankLineBeforeTheEnd", ":02120000AABB00\r\n:01200000CC00\r\n\r\n:00000001FF\r\n"},
    {"OutOfOrder", ":01200000CC00\r\n:02120000AABB00\r\n:00000001FF\r\n"},
    {"StartAddressBeforeTheEnd",
     ":02120000AABB00\r\n:01200000CC00\r\n:0400000500001200E5\r\n:00000001FF\r\n"},
};

class HexLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(HexLineEnds, GiveTheSameImage) {
    TempDir dir;
    const std::string path = dir.file("GAME.hex");
    writeFile(path, GetParam().file);
    Window w = usedWindow();
    w.drop(path);
    EXPECT_EQ(range(w.state.image, 128 + 0x1200, 2), hexBytes("AA BB"));
    EXPECT_EQ(w.state.image.at(128 + 0x2000), 0xCC);
    EXPECT_EQ(w.state.ImageLength, 128 + 0x2001);
    EXPECT_EQ(w.fields.Size, "2001");
    EXPECT_EQ(w.host.statuses.back(), kHexDone);
}

INSTANTIATE_TEST_SUITE_P(Files, HexLineEnds, ::testing::ValuesIn(kLineEndCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct EmptyHexCase {
    const char* name;
    std::string file;
};

const EmptyHexCase kEmptyHexCases[] = {
    {"EmptyFile", ""},
    {"FirstLineIsTheEndRecord", ":00000001FF\r\n:02120000AABB00\r\n"},
    {"OnlyABlankLine", "\r\n"},
    {"OnlyAStartAddress", ":0400000500001200E5\r\n:00000001FF\r\n"},
};

class EmptyHex : public ::testing::TestWithParam<EmptyHexCase> {};

TEST_P(EmptyHex, GivesAnImageWithoutBody) {
    TempDir dir;
    const std::string path = dir.file("NONE.hex");
    writeFile(path, GetParam().file);
    Window w = usedWindow();
    w.drop(path);
    EXPECT_EQ(w.state.ImageLength, 128);
    EXPECT_EQ(w.fields, (HeaderFields{"01", "NONE\r     ", "0000", "0000", "0000"}));
    // The body keeps what the earlier load left.
    EXPECT_EQ(range(w.state.image, 128, 64437), range(usedWindow().state.image, 128, 64437));
    EXPECT_EQ(w.host.statuses.back(), kHexDone);
}

INSTANTIATE_TEST_SUITE_P(Files, EmptyHex, ::testing::ValuesIn(kEmptyHexCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HexLoad, LastByteThatFitsIsAtFBB4) {
    TempDir dir;
    const std::string path = dir.file("TOP.hex");
    writeFile(path, std::string(":01FBB40077\r\n:00000001FF\r\n"));
    Window w;
    w.drop(path);
    EXPECT_EQ(w.state.image.at(64564), 0x77);
    EXPECT_EQ(w.state.ImageLength, 64565);
    EXPECT_EQ(w.fields.Size, "FBB5");
}

TEST(HexLoad, NulByteIsAnOrdinaryCharacter) {
    TempDir dir;
    const std::string path = dir.file("NUL.hex");
    writeFile(path, std::string(":02120000A\0BB00\r\n", 17));
    Window w;
    w.drop(path);
    EXPECT_EQ(w.state.HexText, std::string(":02120000A\0BB00\r", 16));
    EXPECT_EQ(range(w.state.image, 128 + 0x1200, 2), hexBytes("0A BB"));
    EXPECT_EQ(w.state.ImageLength, 128 + 0x1202);
}

// ---- loads that fail change nothing ----

// Everything a drop may touch, to compare before and after.
void expectUnchanged(const Window& w, const Window& before) {
    EXPECT_TRUE(w.state == before.state);
    EXPECT_EQ(w.state.ImageLength, before.state.ImageLength);
    EXPECT_EQ(w.state.BasePath, before.state.BasePath);
    EXPECT_EQ(w.state.HexText, before.state.HexText);
    EXPECT_EQ(w.fields, before.fields);
    EXPECT_EQ(w.pathLine, before.pathLine);
}

struct TooLongCase {
    const char* name;
    const char* fileName;
    std::function<void(const std::string&)> make;
    const char* detail;
};

void ofLength(const std::string& path, std::uintmax_t length) {
    writeFile(path, std::string());
    std::filesystem::resize_file(path, length);
}

const char* const kMztTooLong = "file too long: a tape image holds at most 64565 bytes";
const char* const kDatTooLong = "file too long: a program body holds at most 64437 bytes";

const TooLongCase kTooLongCases[] = {
    {"MztOneByteMore", "BIG.mzt", [](const std::string& p) { writeFile(p, pattern(64566, 3)); },
     kMztTooLong},
    {"DatOneByteMore", "BIG.dat", [](const std::string& p) { writeFile(p, pattern(64438, 3)); },
     kDatTooLong},
    {"HugeMzt", "HUGE.mzt", [](const std::string& p) { ofLength(p, 8ull << 30); }, kMztTooLong},
    {"HugeDat", "HUGE.dat", [](const std::string& p) { ofLength(p, 8ull << 30); }, kDatTooLong},
    {"EndlessDeviceAsMzt", "ZERO.mzt",
     [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }, kMztTooLong},
    {"EndlessDeviceAsDat", "ZERO.dat",
     [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }, kDatTooLong},
};

class TooLong : public ::testing::TestWithParam<TooLongCase> {};

TEST_P(TooLong, IsRefusedAndChangesNothing) {
    const TooLongCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.fileName);
    c.make(path);
    Window w = usedWindow();
    const Window before = usedWindow();

    EXPECT_TONEMAK_ERROR(w.drop(path), 9,
                         std::string("Subscript out of range (") + c.detail + "): " + path);

    expectUnchanged(w, before);
    EXPECT_EQ(w.host.statuses, std::vector<std::string>{""});
}

INSTANTIATE_TEST_SUITE_P(Files, TooLong, ::testing::ValuesIn(kTooLongCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HexBeyondTheImage, IsRefusedAndChangesNothing) {
    TempDir dir;
    const std::string path = dir.file("OVER.hex");
    writeFile(path, std::string(":0210000011220B\r\n:01FBB50077\r\n:00000001FF\r\n"));
    Window w = usedWindow();
    const Window before = usedWindow();

    EXPECT_TONEMAK_ERROR(
        w.drop(path), 9,
        "Subscript out of range (HEX data at address FBB5 lies beyond the tape image): " + path);

    expectUnchanged(w, before);
    EXPECT_EQ(w.host.statuses.back(), "Convert Adr =FBB5");
}

struct FileErrorCase {
    const char* name;
    const char* fileName;
    int number;
    const char* description;
};

const FileErrorCase kFileErrorCases[] = {
    {"MissingMzt", "missing.mzt", 53, "File not found"},
    {"MissingDat", "missing.dat", 53, "File not found"},
    {"MissingHex", "missing.hex", 53, "File not found"},
    {"MissingFolderMzt", "none/GAME.mzt", 76, "Path not found"},
    {"MissingFolderDat", "none/GAME.dat", 76, "Path not found"},
    {"MissingFolderHex", "none/GAME.hex", 76, "Path not found"},
    {"FolderMzt", "folder.mzt", 75, "Path/File access error"},
    {"FolderDat", "folder.dat", 75, "Path/File access error"},
    {"FolderHex", "folder.hex", 75, "Path/File access error"},
};

class FileErrors : public ::testing::TestWithParam<FileErrorCase> {};

TEST_P(FileErrors, NameThePathAndChangeNothing) {
    const FileErrorCase& c = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder.mzt"));
    std::filesystem::create_directory(dir.file("folder.dat"));
    std::filesystem::create_directory(dir.file("folder.hex"));
    const std::string path = dir.file(c.fileName);
    Window w = usedWindow();
    const Window before = usedWindow();

    EXPECT_TONEMAK_ERROR(w.drop(path), c.number, std::string(c.description));
    EXPECT_TONEMAK_ERROR(w.drop(path), c.number, ": " + path);

    expectUnchanged(w, before);
    EXPECT_EQ(w.host.statuses, (std::vector<std::string>{"", ""}));
}

INSTANTIATE_TEST_SUITE_P(Files, FileErrors, ::testing::ValuesIn(kFileErrorCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FileErrors, UnreadableFileIsPermissionDenied) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads any file: permission denied cannot be shown";
    TempDir dir;
    for (const char* name : {"LOCKED.mzt", "LOCKED.dat", "LOCKED.hex"}) {
        const std::string path = dir.file(name);
        writeFile(path, std::string(200, 'x'));
        std::filesystem::permissions(path, std::filesystem::perms::none);
        Window w = usedWindow();
        const Window before = usedWindow();
        EXPECT_TONEMAK_ERROR(w.drop(path), 70, "Permission denied");
        EXPECT_TONEMAK_ERROR(w.drop(path), 70, ": " + path);
        expectUnchanged(w, before);
    }
}

struct InterruptCase {
    const char* name;
    int atEvent;
};

const InterruptCase kInterruptCases[] = {
    {"WhileReadingTheFirstLine", 1},
    {"WhileReadingALaterLine", 2},
    {"WhileConvertingTheFirstRecord", 4},
    {"WhileConvertingTheLastRecord", 5},
};

class HexInterrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(HexInterrupted, CommitsNothing) {
    TempDir dir;
    const std::string path = dir.file("GAME.hex");
    writeFile(path, std::string(":02120000AABB00\r\n:01200000CC00\r\n:00000001FF\r\n"));
    Window w = usedWindow();
    w.host = RecordingHost(GetParam().atEvent);
    const Window before = usedWindow();

    EXPECT_THROW(w.drop(path), Interrupted);

    expectUnchanged(w, before);
    EXPECT_EQ(w.host.events, GetParam().atEvent);
}

INSTANTIATE_TEST_SUITE_P(Moments, HexInterrupted, ::testing::ValuesIn(kInterruptCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FailedLoad, LeavesTheNextLoadToStartFromTheEarlierState) {
    TempDir dir;
    writeFile(dir.file("BIG.dat"), pattern(64438, 3));
    writeFile(dir.file("HEAD.dat"), pattern(128, 9));
    Window w = usedWindow();
    EXPECT_TONEMAK_ERROR(w.drop(dir.file("BIG.dat")), 9, "too long");
    w.drop(dir.file("HEAD.dat"));
    // The 128-byte header keeps the length and body of the load before the failed one.
    EXPECT_EQ(w.state.ImageLength, 1000);
    EXPECT_EQ(range(w.state.image, 128, 64437), range(usedWindow().state.image, 128, 64437));
}

}  // namespace
}  // namespace tonemak
