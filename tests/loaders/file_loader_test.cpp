#include "loaders/file_loader.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <tuple>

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

using testing::usedState;

// The drop of a file that loads, on a window that holds `before`.
LoadResult load(const std::string& path, const TapeState& before, RecordingHost& host) {
    std::optional<LoadResult> loaded = loadFile(path, before, host);
    if (!loaded) {
        ADD_FAILURE() << path << " loaded nothing";
        return {};
    }
    return std::move(*loaded);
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
    {"Mzf", "/a/GAME.mzf", FileKind::Mzt},
    {"MzfUpperCase", "/a/GAME.MZF", FileKind::Mzt},
    {"M12", "/a/GAME.m12", FileKind::Mzt},
    {"M12UpperCase", "/a/GAME.M12", FileKind::Mzt},
    {"M12MixedCase", "/a/GAME.mZf", FileKind::Mzt},
    {"NoDotMzf", "/a/xmzf", FileKind::Other},
    {"Wav", "/a/TAPE.wav", FileKind::Recording},
    {"FlacUpperCase", "/a/TAPE.FLAC", FileKind::Recording},
    {"NoDotFlac", "/a/xflac", FileKind::Other},
    {"Mp3", "/a/TAPE.mp3", FileKind::Recording},
    // AAC in MP4, as phones record: the sound file library does not read it.
    {"M4a", "/a/TAPE.m4a", FileKind::Other},
    {"M13", "/a/GAME.m13", FileKind::Other},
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
    EXPECT_EQ(isLoadableFile(GetParam().path), GetParam().kind != FileKind::Other);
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

const std::string kHexTwoBytes = ":02120000AABB87\r\n:00000001FF\r\n";

const CaseCase kCaseCases[] = {
    {"MztUpper", "PROG.MZT", std::string(130, 'M'), kMztDone, 130},
    {"MztLower", "prog.mzt", std::string(130, 'M'), kMztDone, 130},
    {"MzfUpper", "GAME.MZF", std::string(130, 'M'), kMztDone, 130},
    {"MzfLower", "game.mzf", std::string(130, 'M'), kMztDone, 130},
    {"M12Upper", "GAME.M12", std::string(130, 'M'), kMztDone, 130},
    {"M12Lower", "game.m12", std::string(130, 'M'), kMztDone, 130},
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
    RecordingHost host;
    const TapeState before;
    const LoadResult r = load(path, before, host);
    EXPECT_EQ(r.state.ImageLength, c.imageLength);
    EXPECT_EQ(r.state.BasePath, path.substr(0, path.size() - 4));
    EXPECT_EQ(r.pathLine, path);
    ASSERT_FALSE(host.statuses.empty());
    EXPECT_EQ(host.statuses.front(), "");
    EXPECT_EQ(host.statuses.back(), c.status);
}

INSTANTIATE_TEST_SUITE_P(Files, AnyLetterCase, ::testing::ValuesIn(kCaseCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- a file of another type ----

// Dropping notes.txt loads nothing, so the outputs must stay named after the program shown.
TEST(OtherType, LoadsNothingAndOnlyClearsTheStatusLine) {
    TempDir dir;
    writeFile(dir.file("notes.txt"), std::string("text"));
    std::filesystem::create_directory(dir.file("folder"));
    for (const std::string& path :
         {dir.file("notes.txt"), dir.file("GAMExmzt"), dir.file("missing.bin"), dir.file("folder"),
          std::string("ab"), std::string("/a/GAME.t\xC3\xA9t"), std::string("/a/GAME\xFF.bin")}) {
        RecordingHost host;
        EXPECT_FALSE(loadFile(path, usedState(), host)) << path;
        EXPECT_EQ(host.statuses, std::vector<std::string>{""}) << path;
        EXPECT_EQ(host.events, 0);
        EXPECT_FALSE(isLoadableFile(path)) << path;
    }
}

// A caller that asks for a load of no kind is mistaken: an assertion, not an error to report.
TEST(OtherTypeDeathTest, LoadBytesAssertsTheCallersMistake) {
    RecordingHost host;
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_DEBUG_DEATH(loadBytes(FileKind::Other, "/a/notes.txt", bytes, usedState(), host),
                       "a file of a kind that loads");
    EXPECT_DEBUG_DEATH(loadBytes(FileKind::Mzt, "/a/notes.txt", bytes, usedState(), host),
                       "a file of a kind that loads");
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
    RecordingHost host;
    const TapeState before = usedState();

    const LoadResult r = load(path, before, host);

    TapeState expected = usedState();
    for (std::size_t k = 0; k < file.size(); ++k)
        expected.image.set(static_cast<std::int64_t>(k), file[k]);
    expected.ImageLength = static_cast<std::int32_t>(c.length);
    expected.BasePath = dir.file("GAME");
    EXPECT_TRUE(r.state == expected);
    EXPECT_EQ(r.state.ImageLength, static_cast<std::int32_t>(c.length));
    EXPECT_EQ(r.state.HexText, "old\r");
    EXPECT_EQ(r.fields, fieldsOf(expected.image));
    EXPECT_EQ(r.pathLine, path);
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"", kMztDone}));
    EXPECT_EQ(host.events, 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, MztLoad, ::testing::ValuesIn(kMztCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(MztLoad, EmptyFileShowsTheUnchangedHeader) {
    TempDir dir;
    const std::string path = dir.file("EMPTY.mzt");
    writeFile(path, std::string());
    RecordingHost host;
    const TapeState before = usedState();
    const TapeImage imageBefore = before.image;
    const LoadResult r = load(path, before, host);
    EXPECT_EQ(r.state.ImageLength, 0);
    EXPECT_TRUE(r.state.image == imageBefore);
    EXPECT_EQ(r.fields.Type, "03");    // byte 0 of the earlier image
    EXPECT_EQ(r.fields.Size, "8881");  // bytes 19 and 18
    EXPECT_EQ(host.statuses.back(), kMztDone);
}

TEST(MztLoad, HeaderFieldsComeFromTheFile) {
    TempDir dir;
    const std::string path = dir.file("HELLO.mzt");
    std::vector<std::uint8_t> file =
        hexBytes("01 48 45 4C 4C 4F 0D 20 20 20 20 20 20 20 20 20 20 00 22 00 00 12 00 12");
    file.resize(128 + 0x22, 0xC9);
    writeFile(path, file);
    RecordingHost host;
    const TapeState before;
    const LoadResult r = load(path, before, host);
    EXPECT_EQ(r.fields, (HeaderFields{"01", "HELLO\r          ", "0022", "1200", "1200"}));
    EXPECT_EQ(r.state.ImageLength, 162);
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
    RecordingHost host;
    const TapeState before = usedState();

    const LoadResult r = load(path, before, host);

    EXPECT_EQ(r.state.ImageLength, static_cast<std::int32_t>(c.length + 128));
    EXPECT_EQ(range(r.state.image, 128, static_cast<std::int64_t>(c.length)), file);
    EXPECT_EQ(r.fields, (HeaderFields{"01", "GAME\r     ", c.size, "0000", "0000"}));
    EXPECT_EQ(r.state.image.at(0), 0x01);
    EXPECT_EQ(range(r.state.image, 1, 16),
              hexBytes("47 41 4D 45 0D 00 20 00 20 00 20 00 20 00 20 00"));
    EXPECT_EQ(range(r.state.image, 18, 6), hexBytes(std::string(c.sizeBytes) + " 00 00 00 00"));

    // Nothing else of the image moves: byte 17, bytes 24 to 127 and what lies beyond the body.
    TapeState expected = usedState();
    for (std::int64_t i : {0, 18, 19, 20, 21, 22, 23}) expected.image.set(i, r.state.image.at(i));
    for (std::int64_t i = 1; i <= 16; ++i) expected.image.set(i, r.state.image.at(i));
    for (std::size_t k = 0; k < file.size(); ++k)
        expected.image.set(128 + static_cast<std::int64_t>(k), file[k]);
    expected.ImageLength = static_cast<std::int32_t>(c.length + 128);
    expected.BasePath = dir.file("GAME");
    EXPECT_TRUE(r.state == expected);

    EXPECT_EQ(r.pathLine, path);
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"", kDatDone}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, DatLoad, ::testing::ValuesIn(kDatCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct HeaderDatCase {
    const char* name;
    std::function<TapeState()> before;
    std::int32_t imageLength;
};

const HeaderDatCase kHeaderDatCases[] = {
    {"RightAfterStart", [] { return TapeState(); }, 0},
    {"AfterAProgram", usedState, 1000},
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
    RecordingHost host;

    const LoadResult r = load(path, c.before(), host);

    TapeState expected = c.before();
    for (std::size_t k = 0; k < 128; ++k) expected.image.set(static_cast<std::int64_t>(k), file[k]);
    expected.BasePath = dir.file("HEAD");
    EXPECT_TRUE(r.state == expected);
    EXPECT_EQ(r.state.ImageLength, c.imageLength);
    EXPECT_EQ(r.fields, fieldsOf(expected.image));
    EXPECT_EQ(r.fields.Type, "05");
    EXPECT_EQ(r.fields.Size, "1234");
    EXPECT_EQ(r.pathLine, path);
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"", kDatDone}));
}

INSTANTIATE_TEST_SUITE_P(Windows, HeaderDat, ::testing::ValuesIn(kHeaderDatCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HeaderDat, A128ByteMztInsteadSetsTheLength) {
    TempDir dir;
    writeFile(dir.file("HEAD.mzt"), pattern(128, 9));
    writeFile(dir.file("HEAD.dat"), pattern(128, 9));
    RecordingHost host;
    const LoadResult mzt = load(dir.file("HEAD.mzt"), TapeState(), host);
    const LoadResult dat = load(dir.file("HEAD.dat"), TapeState(), host);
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
    RecordingHost host;
    const TapeState before = usedState();
    const LoadResult r = load(path, before, host);
    EXPECT_EQ(range(r.state.image, 1, 16), hexBytes(c.nameBytes));
}

INSTANTIATE_TEST_SUITE_P(Paths, DefaultName, ::testing::ValuesIn(kNameCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- ".hex" ----

TEST(HexLoad, WorkedExample) {
    TempDir dir;
    const std::string path = dir.file("GAME.hex");
    const std::string line = ":10120000112233445566778899AABBCCDDEEFF00E6";
    writeFile(path, line + "\r\n:00000001FF\r\n");
    RecordingHost host;
    const TapeState before = usedState();

    const LoadResult r = load(path, before, host);

    EXPECT_EQ(range(r.state.image, 4736, 16),
              hexBytes("11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00"));
    EXPECT_EQ(r.state.ImageLength, 4752);
    EXPECT_EQ(r.fields, (HeaderFields{"01", "GAME\r     ", "1210", "0000", "0000"}));
    EXPECT_EQ(range(r.state.image, 0, 17),
              hexBytes("01 47 41 4D 45 0D 00 20 00 20 00 20 00 20 00 20 00"));
    EXPECT_EQ(r.state.image.at(17), usedState().image.at(17));
    EXPECT_EQ(range(r.state.image, 18, 6), hexBytes("10 12 00 00 00 00"));
    EXPECT_EQ(r.state.HexText, line + "\r:00000001FF\r");
    EXPECT_EQ(r.state.BasePath, dir.file("GAME"));
    EXPECT_EQ(r.pathLine, path);
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"", "Load line =1", "Load line =2",
                                                       "Convert Adr =1200", kHexDone}));
    EXPECT_EQ(host.events, 3);

    // Body bytes outside the record keep what the earlier load left.
    TapeState expected = usedState();
    for (std::int64_t i = 0; i < 24; ++i) expected.image.set(i, r.state.image.at(i));
    for (std::int64_t i = 4736; i < 4752; ++i) expected.image.set(i, r.state.image.at(i));
    expected.ImageLength = 4752;
    expected.BasePath = dir.file("GAME");
    expected.HexText = r.state.HexText;
    EXPECT_TRUE(r.state == expected);
}

TEST(HexLoad, LoadLineCountsEveryItemWhateverItHolds) {
    TempDir dir;
    const std::string path = dir.file("TEXT.hex");
    writeFile(path, std::string("first\r\nsecond\r\nthird\r\n"));
    RecordingHost host;
    const TapeState before;
    const LoadResult r = load(path, before, host);
    ASSERT_GE(host.statuses.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(host.statuses.begin(), host.statuses.begin() + 4),
              (std::vector<std::string>{"", "Load line =1", "Load line =2", "Load line =3"}));
    EXPECT_EQ(host.statuses.back(),
              " Intel hex File load completion (3 records with a wrong checksum, first at line 1)");
}

struct LineEndCase {
    const char* name;
    std::string file;
};

const LineEndCase kLineEndCases[] = {
    {"CrLf", ":02120000AABB87\r\n:01200000CC13\r\n:00000001FF\r\n"},
    {"CrOnly", ":02120000AABB87\r:01200000CC13\r:00000001FF\r"},
    {"LfOnly", ":02120000AABB87\n:01200000CC13\n:00000001FF\n"},
    {"NoFinalLineEnd", ":02120000AABB87\r\n:01200000CC13\r\n:00000001FF"},
    {"Commas", ":02120000AABB87,:01200000CC13\r\n:00000001FF\r\n"},
    {"NoEndRecord", ":02120000AABB87\r\n:01200000CC13\r\n"},
    {"LowerCase", ":02120000aabb87\r\n:01200000cc13\r\n:00000001ff\r\n"},
    {"BlankLineBeforeTheEnd", ":02120000AABB87\r\n:01200000CC13\r\n\r\n:00000001FF\r\n"},
    {"OutOfOrder", ":01200000CC13\r\n:02120000AABB87\r\n:00000001FF\r\n"},
    {"StartAddressBeforeTheEnd",
     ":02120000AABB87\r\n:01200000CC13\r\n:0400000500001200E5\r\n:00000001FF\r\n"},
};

class HexLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(HexLineEnds, GiveTheSameImage) {
    TempDir dir;
    const std::string path = dir.file("GAME.hex");
    writeFile(path, GetParam().file);
    RecordingHost host;
    const TapeState before = usedState();
    const LoadResult r = load(path, before, host);
    EXPECT_EQ(range(r.state.image, 128 + 0x1200, 2), hexBytes("AA BB"));
    EXPECT_EQ(r.state.image.at(128 + 0x2000), 0xCC);
    EXPECT_EQ(r.state.ImageLength, 128 + 0x2001);
    EXPECT_EQ(r.fields.Size, "2001");
    EXPECT_EQ(host.statuses.back(), kHexDone);
}

INSTANTIATE_TEST_SUITE_P(Files, HexLineEnds, ::testing::ValuesIn(kLineEndCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct EmptyHexCase {
    const char* name;
    std::string file;
};

const EmptyHexCase kEmptyHexCases[] = {
    {"EmptyFile", ""},
    {"FirstLineIsTheEndRecord", ":00000001FF\r\n:02120000AABB87\r\n"},
    {"OnlyABlankLine", "\r\n"},
    {"OnlyAStartAddress", ":0400000500001200E5\r\n:00000001FF\r\n"},
};

class EmptyHex : public ::testing::TestWithParam<EmptyHexCase> {};

TEST_P(EmptyHex, GivesAnImageWithoutBody) {
    TempDir dir;
    const std::string path = dir.file("NONE.hex");
    writeFile(path, GetParam().file);
    RecordingHost host;
    const TapeState before = usedState();
    const LoadResult r = load(path, before, host);
    EXPECT_EQ(r.state.ImageLength, 128);
    EXPECT_EQ(r.fields, (HeaderFields{"01", "NONE\r     ", "0000", "0000", "0000"}));
    // The body keeps what the earlier load left.
    EXPECT_EQ(range(r.state.image, 128, 64437), range(usedState().image, 128, 64437));
    EXPECT_EQ(host.statuses.back(), kHexDone);
}

INSTANTIATE_TEST_SUITE_P(Files, EmptyHex, ::testing::ValuesIn(kEmptyHexCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A damaged HEX file still loads as written, but its completion message says so.
struct DamagedHexCase {
    const char* name;
    std::string text;
    const char* completion;
    std::vector<std::int64_t> badLines;
};

const std::string kGoodRecord = ":02120000AABB87\r\n";
const std::string kBadRecord = ":02120000AABB88\r\n";

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int k = 0; k < times; ++k) text += line;
    return text;
}

const DamagedHexCase kDamagedHexCases[] = {
    {"NoneBad", kGoodRecord + ":00000001FF\r\n", " Intel hex File load completion", {}},
    {"OneBad",
     kGoodRecord + kBadRecord + ":00000001FF\r\n",
     " Intel hex File load completion (1 record with a wrong checksum, at line 2)",
     {2}},
    {"TwoBadFirstAtLine17",
     repeated(kGoodRecord, 16) + kBadRecord + kGoodRecord + kBadRecord + ":00000001FF\r\n",
     " Intel hex File load completion (2 records with a wrong checksum, first at line 17)",
     {17, 19}},
    {"BadDigitsCountLikeABadChecksum",
     kGoodRecord + ":0012000G\r\n:00000001FE\r\n",
     " Intel hex File load completion (2 records with a wrong checksum, first at line 2)",
     {2, 3}},
};

class DamagedHex : public ::testing::TestWithParam<DamagedHexCase> {};

TEST_P(DamagedHex, LoadsAsWrittenAndSaysHowManyRecordsAreBad) {
    const DamagedHexCase& c = GetParam();
    const std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
    RecordingHost host;

    const LoadResult r = loadBytes(FileKind::Hex, "/a/GAME.hex", bytes, usedState(), host);

    EXPECT_EQ(range(r.state.image, 128 + 0x1200, 2), hexBytes("AA BB"));
    EXPECT_EQ(r.state.ImageLength, 128 + 0x1202);
    EXPECT_EQ(host.statuses.back(), c.completion);
    std::vector<std::int64_t> lines;
    for (const BadHexRecord& bad : r.badRecords) lines.push_back(bad.line);
    EXPECT_EQ(lines, c.badLines);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedHex, ::testing::ValuesIn(kDamagedHexCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HexLoad, LastByteThatFitsIsAtFBB4) {
    TempDir dir;
    const std::string path = dir.file("TOP.hex");
    writeFile(path, std::string(":01FBB40077\r\n:00000001FF\r\n"));
    RecordingHost host;
    const TapeState before;
    const LoadResult r = load(path, before, host);
    EXPECT_EQ(r.state.image.at(64564), 0x77);
    EXPECT_EQ(r.state.ImageLength, 64565);
    EXPECT_EQ(r.fields.Size, "FBB5");
}

TEST(HexLoad, NulByteIsAnOrdinaryCharacter) {
    TempDir dir;
    const std::string path = dir.file("NUL.hex");
    writeFile(path, std::string(":02120000A\0BB00\r\n", 17));
    RecordingHost host;
    const TapeState before;
    const LoadResult r = load(path, before, host);
    EXPECT_EQ(r.state.HexText, std::string(":02120000A\0BB00\r", 16));
    EXPECT_EQ(range(r.state.image, 128 + 0x1200, 2), hexBytes("0A BB"));
    EXPECT_EQ(r.state.ImageLength, 128 + 0x1202);
}

// ---- loads that fail ----

// A failed load gives nothing back, so the window keeps what it held; these check what the user
// is told, and that the status line shows no completion.

struct TooLongCase {
    const char* name;
    const char* fileName;
    std::function<void(const std::string&)> make;
    int number;
    std::string description;
};

void ofLength(const std::string& path, std::uintmax_t length) {
    writeFile(path, std::string());
    std::filesystem::resize_file(path, length);
}

const std::string kMztTooLong =
    "Subscript out of range (file too long: a tape image holds at most 64565 bytes, and a tape "
    "carries at most 65663)";
const std::string kDatTooLong =
    "Subscript out of range (file too long: a program body holds at most 64437 bytes)";

std::string hexTooLong(std::uintmax_t length) {
    return "Out of memory (the HEX file holds " + std::to_string(length) +
           " bytes, more than the 16777216 it may hold)";
}

const TooLongCase kTooLongCases[] = {
    {"MztOneByteMore", "BIG.mzt", [](const std::string& p) { writeFile(p, pattern(65664, 3)); }, 9,
     kMztTooLong},
    {"DatOneByteMore", "BIG.dat", [](const std::string& p) { writeFile(p, pattern(64438, 3)); }, 9,
     kDatTooLong},
    {"HugeMzt", "HUGE.mzt", [](const std::string& p) { ofLength(p, 8ull << 30); }, 9, kMztTooLong},
    {"HugeDat", "HUGE.dat", [](const std::string& p) { ofLength(p, 8ull << 30); }, 9, kDatTooLong},
    {"HexOneByteOverSixteenMebibytes", "BIG.hex",
     [](const std::string& p) { ofLength(p, (16u << 20) + 1); }, 7, hexTooLong((16u << 20) + 1)},
    {"HugeHex", "HUGE.hex", [](const std::string& p) { ofLength(p, 3ull << 30); }, 7,
     hexTooLong(3ull << 30)},
};

class TooLong : public ::testing::TestWithParam<TooLongCase> {};

TEST_P(TooLong, IsRefusedBeforeItIsRead) {
    const TooLongCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.fileName);
    c.make(path);
    RecordingHost host;

    EXPECT_TONEMAK_ERROR(loadFile(path, usedState(), host), c.number, c.description + ": " + path);

    EXPECT_EQ(host.statuses, std::vector<std::string>{""});
}

INSTANTIATE_TEST_SUITE_P(Files, TooLong, ::testing::ValuesIn(kTooLongCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A program whose Size is more than the image holds, as a tape can carry it and a decoded file
// keeps it: it loads cut to the image, and the status says what was left out.
TEST(TooLong, AnImageATapeCanCarryLoadsCutToTheImage) {
    TempDir dir;
    const std::string path = dir.file("BIG.mzt");
    const std::vector<std::uint8_t> bytes = pattern(65'663, 5);
    writeFile(path, bytes);
    RecordingHost host;
    const std::optional<LoadResult> result = loadFile(path, usedState(), host);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->state.ImageLength, 64'565);
    EXPECT_EQ(result->state.image.at(64'564), bytes[64'564]);
    EXPECT_EQ(host.statuses,
              (std::vector<std::string>{
                  "",
                  " MZ Tape image File load completion (truncated: the file holds 65663 "
                  "bytes, more than the 64565 a tape image holds; its last 1098 body bytes "
                  "are left out)"}));
}

TEST(TooLong, LoadBytesRefusesWhatTheReaderWouldRefuse) {
    const std::vector<std::uint8_t> mzt(65664), dat(64438);
    const std::vector<std::uint8_t> hex((16u << 20) + 1, '0');
    RecordingHost host;
    EXPECT_TONEMAK_ERROR(loadBytes(FileKind::Mzt, "/a/B.mzt", mzt, usedState(), host), 9,
                         kMztTooLong + ": /a/B.mzt");
    EXPECT_TONEMAK_ERROR(loadBytes(FileKind::Dat, "/a/B.dat", dat, usedState(), host), 9,
                         kDatTooLong + ": /a/B.dat");
    EXPECT_TONEMAK_ERROR(loadBytes(FileKind::Hex, "/a/B.hex", hex, usedState(), host), 7,
                         hexTooLong(hex.size()) + ": /a/B.hex");
    EXPECT_TRUE(host.statuses.empty());
}

TEST(HexAtTheBound, SixteenMebibytesStillLoad) {
    TempDir dir;
    const std::string path = dir.file("EDGE.hex");
    std::string text = ":02120000AABB87\r\n";
    text.resize(16u << 20, ' ');  // one long last line of blanks after the record
    writeFile(path, text);
    RecordingHost host;
    const LoadResult r = load(path, usedState(), host);
    EXPECT_EQ(range(r.state.image, 128 + 0x1200, 2), hexBytes("AA BB"));
    EXPECT_EQ(host.statuses.back(),
              " Intel hex File load completion (1 record with a wrong checksum, at line 2)");
}

TEST(HexBeyondTheImage, IsRefused) {
    TempDir dir;
    const std::string path = dir.file("OVER.hex");
    writeFile(path, std::string(":021000001122BB\r\n:01FBB50077\r\n:00000001FF\r\n"));
    RecordingHost host;

    EXPECT_TONEMAK_ERROR(
        loadFile(path, usedState(), host), 9,
        "Subscript out of range (HEX data at address FBB5 lies beyond the tape image): " + path);

    EXPECT_EQ(host.statuses.back(), "Convert Adr =FBB5");
}

struct FileErrorCase {
    const char* name;
    const char* fileName;
    int number;
    const char* description;
};

const FileErrorCase kFileErrorCases[] = {
    {"MissingMzt", "missing.mzt", 53, "File not found (No such file or directory)"},
    {"MissingDat", "missing.dat", 53, "File not found (No such file or directory)"},
    {"MissingHex", "missing.hex", 53, "File not found (No such file or directory)"},
    {"MissingFolderMzt", "none/GAME.mzt", 76, "Path not found (No such file or directory)"},
    {"MissingFolderDat", "none/GAME.dat", 76, "Path not found (No such file or directory)"},
    {"MissingFolderHex", "none/GAME.hex", 76, "Path not found (No such file or directory)"},
    {"FileAsFolderHex", "file/GAME.hex", 76, "Path not found (Not a directory)"},
};

class FileErrors : public ::testing::TestWithParam<FileErrorCase> {};

TEST_P(FileErrors, NameThePath) {
    const FileErrorCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("file"), std::string("x"));
    const std::string path = dir.file(c.fileName);
    RecordingHost host;

    EXPECT_TONEMAK_ERROR(loadFile(path, usedState(), host), c.number,
                         std::string(c.description) + ": " + path);

    EXPECT_EQ(host.statuses, (std::vector<std::string>{""}));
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
        RecordingHost host;
        EXPECT_TONEMAK_ERROR(loadFile(path, usedState(), host), 70,
                             "Permission denied (Permission denied): " + path);
    }
}

TEST(FailedLoad, LeavesTheNextLoadToStartFromTheEarlierState) {
    TempDir dir;
    writeFile(dir.file("BIG.dat"), pattern(64438, 3));
    writeFile(dir.file("HEAD.dat"), pattern(128, 9));
    RecordingHost host;
    const TapeState before = usedState();
    EXPECT_TONEMAK_ERROR(loadFile(dir.file("BIG.dat"), before, host), 9, "too long");
    const LoadResult r = load(dir.file("HEAD.dat"), before, host);
    // The 128-byte header keeps the length and body of the load before the failed one.
    EXPECT_EQ(r.state.ImageLength, 1000);
    EXPECT_EQ(range(r.state.image, 128, 64437), range(usedState().image, 128, 64437));
}

// ---- inputs that are no regular file ----

// Each is refused at once with what it is: a pipe without a writer would hold the load for ever,
// and a device may never end.

// Makes the input at `path`; returns why it cannot be made here, or nothing.
using MakeSpecial = std::string (*)(const std::string& path);

std::string makeFolder(const std::string& path) {
    std::filesystem::create_directory(path);
    return {};
}
std::string makeFifo(const std::string& path) {
    return ::mkfifo(path.c_str(), 0644) == 0 ? std::string() : std::strerror(errno);
}
std::string makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return "no Unix socket can be made here";
    path.copy(address.sun_path, path.size());
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);  // the socket file stays behind
    return bound == 0 ? std::string() : std::strerror(errno);
}
std::string linkToDevNull(const std::string& path) {
    std::filesystem::create_symlink("/dev/null", path);
    return {};
}
std::string linkToDevZero(const std::string& path) {
    std::filesystem::create_symlink("/dev/zero", path);
    return {};
}

struct SpecialCase {
    const char* name;
    MakeSpecial make;
    const char* what;
};

const SpecialCase kSpecialCases[] = {
    {"Folder", makeFolder, "a folder"},
    {"NamedPipeWithoutAWriter", makeFifo, "a named pipe"},
    {"Socket", makeSocket, "a socket"},
    {"EmptyDevice", linkToDevNull, "a character device"},
    {"EndlessDevice", linkToDevZero, "a character device"},
};

class NotARegularFile
    : public ::testing::TestWithParam<std::tuple<SpecialCase, const char* /* extension */>> {};

TEST_P(NotARegularFile, IsRefusedAtOnceSayingWhatItIs) {
    const auto& [c, extension] = GetParam();
    TempDir dir;
    const std::string path = dir.file(std::string("IN") + extension);
    if (const std::string why = c.make(path); !why.empty())
        GTEST_SKIP() << why;
    RecordingHost host;

    ::alarm(30);  // a load that waits ends the test program rather than hanging it
    EXPECT_TONEMAK_ERROR(
        loadFile(path, usedState(), host), 75,
        std::string("Path/File access error (not a regular file but ") + c.what + "): " + path);
    ::alarm(0);
    EXPECT_EQ(host.statuses, (std::vector<std::string>{""}));
}

INSTANTIATE_TEST_SUITE_P(Inputs, NotARegularFile,
                         ::testing::Combine(::testing::ValuesIn(kSpecialCases),
                                            ::testing::Values(".mzt", ".dat", ".hex")),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    (std::get<1>(row.param) + 1);
                         });

// ---- the window closing during a HEX load ----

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

TEST_P(HexInterrupted, GivesNothingBack) {
    TempDir dir;
    const std::string path = dir.file("GAME.hex");
    writeFile(path, std::string(":02120000AABB87\r\n:01200000CC13\r\n:00000001FF\r\n"));
    RecordingHost host(GetParam().atEvent);

    EXPECT_THROW(loadFile(path, usedState(), host), Interrupted);

    EXPECT_EQ(host.events, GetParam().atEvent);
    EXPECT_NE(host.statuses.back(), kHexDone);
}

INSTANTIATE_TEST_SUITE_P(Moments, HexInterrupted, ::testing::ValuesIn(kInterruptCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tonemak
