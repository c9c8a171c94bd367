// Hostile and borderline input files, each dropped on a window that holds an earlier program
// (the core) and given to tonemak-cli. A file that is refused gives its error number and a message
// that names it, and nothing is lost: the image, its length, the base path, the header fields and
// the path line keep what they held, and tonemak-cli leaves an existing output alone. A file at
// the edge of what loads stores exactly its bytes and nothing else.
//
// Rows that another test already covers at the core name that test and are run here through
// tonemak-cli only.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "image/tape_image.h"
#include "loaders/file_loader.h"
#include "reliability_support.h"
#include "support/fixed_host.h"
#include "support/read_watch.h"
#include "support/test_support.h"
#include "support/used_state.h"

namespace tonemak {
namespace {

using reliability::CliRun;
using reliability::readText;
using reliability::runCli;
using testing::TempDir;
using testing::usedState;
using testing::writeFile;
using tonemak::testing::ReadWatch;

std::string pattern(std::size_t length, unsigned seed) {
    std::string bytes(length, '\0');
    for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<char>((k * 13 + seed) & 0xFF);
    return bytes;
}

// Makes the input at `path`; returns why it cannot be made on this machine, or nothing.
using MakeInput = std::function<std::string(const std::string& path)>;

MakeInput withContent(std::string content) {
    return [content = std::move(content)](const std::string& path) {
        writeFile(path, content);
        return std::string();
    };
}

std::string withoutExtension(const std::string& path) {
    return path.substr(0, path.size() - 4);
}

// ---- inputs that are refused ----

struct BadInput {
    const char* name;
    const char* fileName;
    MakeInput make;
    int number;
    std::string description;  // the message before ": path"
    bool refusedUnread;       // refused before a byte of the file is read
    const char* coveredAtCoreBy;
};

const std::string kMztTooLong =
    "Subscript out of range (file too long: a tape image holds at most 64565 bytes, and a tape "
    "carries at most 65663)";
const std::string kDatTooLong =
    "Subscript out of range (file too long: a program body holds at most 64437 bytes)";

std::string beyondTheImage(const char* address) {
    return std::string("Subscript out of range (HEX data at address ") + address +
           " lies beyond the tape image)";
}

const BadInput kBadInputs[] = {
    {"MztOf65664Bytes", "BIG.mzt", withContent(pattern(65'664, 1)), 9, kMztTooLong, true,
     "TooLong.IsRefusedBeforeItIsRead/MztOneByteMore"},
    {"DatOf64438Bytes", "BIG.dat", withContent(pattern(64'438, 1)), 9, kDatTooLong, true,
     "TooLong.IsRefusedBeforeItIsRead/DatOneByteMore"},
    // Three gigabytes: more than a signed 32-bit length holds, sparse so that it costs no disk.
    {"DatOfThreeGigabytes", "HUGE.dat",
     [](const std::string& path) {
         reliability::makeSparseFile(path, 3ull << 30);
         return std::string();
     },
     9, kDatTooLong, true, nullptr},
    // A disk image or an endless stream behind a ".hex" name is refused before it fills the
    // memory.
    {"HexOfThreeGigabytes", "HUGE.hex",
     [](const std::string& path) {
         reliability::makeSparseFile(path, 3ull << 30);
         return std::string();
     },
     7, "Out of memory (the HEX file holds 3221225472 bytes, more than the 16777216 it may hold)",
     true, nullptr},
    {"InputThatDoesNotExist", "missing.mzt", [](const std::string&) { return std::string(); }, 53,
     "File not found (No such file or directory)", false, "FileErrors.NameThePath/MissingMzt"},
    {"InputThatIsAFolder", "folder.dat",
     [](const std::string& path) {
         std::filesystem::create_directory(path);
         return std::string();
     },
     75, "Path/File access error (not a regular file but a folder)", false,
     "NotARegularFile.IsRefusedAtOnceSayingWhatItIs/Folderdat"},
    // The loaders' own test of this row cannot run as root; this one can.
    {"InputThatCannotBeRead", "LOCKED.hex", reliability::makeUnreadable, 70,
     "Permission denied (Permission denied)", false, nullptr},
    {"HexRecordAtFBB5", "OVER.hex", withContent(":021000001122BB\r\n:01FBB50077\r\n"), 9,
     beyondTheImage("FBB5"), false, "HexBeyondTheImage.IsRefused"},
    {"HexRecordRunningFromFBB4IntoFBB5", "EDGE.hex", withContent(":02FBB40011221C\r\n"), 9,
     beyondTheImage("FBB5"), false, nullptr},
    {"HexExtendedLinearAddressNonZero", "LINEAR.hex",
     withContent(":020000040001F9\r\n:0100000011EE\r\n:00000001FF\r\n"), 9, beyondTheImage("10000"),
     false, nullptr},
    {"HexExtendedSegmentAddressBeyond", "SEGMENT.hex",
     withContent(":02000002F0000C\r\n:0100000011EE\r\n:00000001FF\r\n"), 9, beyondTheImage("F0000"),
     false, nullptr},
};

void PrintTo(const BadInput& row, std::ostream* os) {
    *os << row.name;
}

class RefusedInputAtTheCore : public ::testing::TestWithParam<BadInput> {};

TEST_P(RefusedInputAtTheCore, ChangesNothing) {
    const BadInput& row = GetParam();
    TempDir dir;
    const std::string path = dir.file(row.fileName);
    if (const std::string why = row.make(path); !why.empty())
        GTEST_SKIP() << why;
    std::optional<ReadWatch> watch;
    if (row.refusedUnread)
        watch.emplace(path);
    FixedHost host;

    EXPECT_TONEMAK_ERROR(loadFile(path, usedState(), host), row.number,
                         row.description + ": " + path);
    EXPECT_EQ(host.status().find("completion"), std::string::npos) << host.status();
    if (watch) {
        EXPECT_TRUE(watch->opened());
        EXPECT_FALSE(watch->read()) << "the file was read before it was refused";
    }
}

class RefusedInputThroughTheCli : public ::testing::TestWithParam<BadInput> {};

TEST_P(RefusedInputThroughTheCli, WritesNothing) {
    const BadInput& row = GetParam();
    TempDir dir;
    const std::string path = dir.file(row.fileName);
    if (const std::string why = row.make(path); !why.empty())
        GTEST_SKIP() << why;
    const std::string output = withoutExtension(path) + ".wav";
    writeFile(output, std::string("an earlier output"));
    const bool regular = std::filesystem::is_regular_file(path);
    const std::uintmax_t length = regular ? std::filesystem::file_size(path) : 0;
    std::optional<ReadWatch> watch;
    if (row.refusedUnread)
        watch.emplace(path);

    const CliRun run = runCli({"-q", path}, dir.path().string());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tonemak-cli: error " + std::to_string(row.number) + ": " + row.description +
                           ": " + path + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readText(output), "an earlier output");
    if (fileKind(path) != FileKind::Mzt) {
        EXPECT_FALSE(std::filesystem::exists(withoutExtension(path) + ".mzt"));
    }
    if (regular) {
        EXPECT_EQ(std::filesystem::file_size(path), length);
    }
    if (watch) {
        EXPECT_TRUE(watch->opened());
        EXPECT_FALSE(watch->read()) << "the file was read before it was refused";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedInputAtTheCore,
                         ::testing::ValuesIn(reliability::uncoveredAtCore(kBadInputs)),
                         [](const auto& row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Files, RefusedInputThroughTheCli, ::testing::ValuesIn(kBadInputs),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- inputs at the edge of what loads ----

struct EdgeInput {
    const char* name;
    const char* fileName;
    std::string content;
    std::int32_t imageLength;  // after the load into a fresh window, as tonemak-cli has it
    const char* size;          // the Size field then
    std::vector<std::pair<std::int64_t, std::uint8_t>> bytes;  // image bytes the load stores
    std::int64_t storedFirst;  // the load stores nothing outside storedFirst to storedEnd - 1,
    std::int64_t storedEnd;    // but for the header bytes HED_SET writes after a .dat or .hex
    bool mztComesBack;         // "MZT Out" gives back the file byte for byte
    const char* coveredAtCoreBy;
};

// A Name that fills its 16 bytes without a zero byte comes back from HED_READ and HED_SET as it is.
const std::string kTenBytes = std::string("\x01") + "ABCDEFGHI";

std::string megabyteLine() {
    std::string line = ":FF000000";
    while (line.size() < (1u << 20)) line += "11";
    return line + "\r\n:00000001FF\r\n";
}

const EdgeInput kEdgeInputs[] = {
    {"MztOf0Bytes",
     "EMPTY.mzt",
     "",
     0,
     "0000",
     {},
     0,
     0,
     true,
     "MztLoad.CopiesTheFileFromIndexZero/Empty"},
    {"MztOf10Bytes",
     "TEN.mzt",
     kTenBytes,
     10,
     "0000",
     {{0, 0x01}, {1, 'A'}, {9, 'I'}},
     0,
     10,
     true,
     nullptr},
    {"MztOf128Bytes",
     "HEAD.mzt",
     pattern(128, 1),
     128,
     "F8EB",
     {{0, 1}, {127, 0x74}},
     0,
     128,
     true,
     "MztLoad.CopiesTheFileFromIndexZero/HeaderOnly"},
    {"MztOf64565Bytes",
     "FULL.mzt",
     pattern(64'565, 1),
     64'565,
     "F8EB",
     {{0, 1}, {64'564, 0xA5}},
     0,
     64'565,
     true,
     "MztLoad.CopiesTheFileFromIndexZero/Largest"},
    {"DatOf0Bytes",
     "EMPTY.dat",
     "",
     128,
     "0000",
     {},
     128,
     128,
     false,
     "DatLoad.BodyBehindADefaultHeader/Empty"},
    // A header alone: a fresh window keeps its length of 0, so "MZT Out" writes an empty file.
    {"DatOf128Bytes",
     "HEAD.dat",
     pattern(128, 1),
     0,
     "F8EB",
     {{0, 1}, {127, 0x74}},
     0,
     128,
     false,
     "HeaderDat.ReplacesTheHeaderAndKeepsTheBodyAndLength/RightAfterStart"},
    {"DatOf64437Bytes",
     "FULL.dat",
     pattern(64'437, 1),
     64'565,
     "FBB5",
     {{128, 1}, {64'564, 0x25}},
     128,
     64'565,
     false,
     "DatLoad.BodyBehindADefaultHeader/Largest"},
    // Without the colon every field is read one character early: count 21, address 2000.
    {"HexLineWithoutColon",
     "NOCOLON.hex",
     "0212000000AABB\r\n",
     128 + 0x2021,
     "2021",
     {{128 + 0x2000, 0x0A},
      {128 + 0x2001, 0xAB},
      {128 + 0x2002, 0x0B},
      {128 + 0x2003, 0x00},
      {128 + 0x2020, 0x00}},
     128 + 0x2000,
     128 + 0x2021,
     false,
     "Hex2BinConverts.StoresTheRecordsAndShowsEach/LineWithoutStartCodeShiftsEveryField"},
    {"HexOddDigitCount",
     "ODD.hex",
     ":03120000AABBC\r\n",
     128 + 0x1203,
     "1203",
     {{128 + 0x1200, 0xAA}, {128 + 0x1201, 0xBB}, {128 + 0x1202, 0x0C}},
     128 + 0x1200,
     128 + 0x1203,
     false,
     nullptr},
    {"HexNonHexCharacters",
     "NONHEX.hex",
     ":0212Z000AXBB00\r\n",
     128 + 0x14,
     "0014",
     {{128 + 0x12, 0x0A}, {128 + 0x13, 0xBB}},
     128 + 0x12,
     128 + 0x14,
     false,
     nullptr},
    {"HexCountLargerThanTheData",
     "SHORT.hex",
     ":04120000AABBCC\r\n",
     128 + 0x1204,
     "1204",
     {{128 + 0x1200, 0xAA}, {128 + 0x1202, 0xCC}, {128 + 0x1203, 0x00}},
     128 + 0x1200,
     128 + 0x1204,
     false,
     "Hex2BinConverts.StoresTheRecordsAndShowsEach/CountBeyondTheDataReadsTheChecksumThenZeros"},
    {"HexLineOfOneMegabyte",
     "LONG.hex",
     megabyteLine(),
     128 + 0xFF,
     "00FF",
     {{128, 0x11}, {128 + 0xFE, 0x11}},
     128,
     128 + 0xFF,
     false,
     nullptr},
    {"HexNulByte",
     "NUL.hex",
     std::string(":02120000A\0BB00\r\n", 17),
     128 + 0x1202,
     "1202",
     {{128 + 0x1200, 0x0A}, {128 + 0x1201, 0xBB}},
     128 + 0x1200,
     128 + 0x1202,
     false,
     "HexLoad.NulByteIsAnOrdinaryCharacter"},
    {"HexCrOnlyLineEnds",
     "CR.hex",
     ":02120000AABB87\r:01200000CC13\r:00000001FF\r",
     128 + 0x2001,
     "2001",
     {{128 + 0x1200, 0xAA}, {128 + 0x1201, 0xBB}, {128 + 0x2000, 0xCC}},
     128 + 0x1200,
     128 + 0x2001,
     false,
     "HexLineEnds.GiveTheSameImage/CrOnly"},
    {"HexLfOnlyLineEnds",
     "LF.hex",
     ":02120000AABB87\n:01200000CC13\n:00000001FF\n",
     128 + 0x2001,
     "2001",
     {{128 + 0x1200, 0xAA}, {128 + 0x1201, 0xBB}, {128 + 0x2000, 0xCC}},
     128 + 0x1200,
     128 + 0x2001,
     false,
     "HexLineEnds.GiveTheSameImage/LfOnly"},
    {"HexRecordAtFBB4",
     "TOP.hex",
     ":01FBB40077\r\n:00000001FF\r\n",
     64'565,
     "FBB5",
     {{64'564, 0x77}},
     64'564,
     64'565,
     false,
     "HexLoad.LastByteThatFitsIsAtFBB4"},
    {"HexExtendedSegmentAddressNonZero",
     "SEGMENT.hex",
     ":020000020010EC\r\n:0100000011EE\r\n:00000001FF\r\n",
     128 + 0x101,
     "0101",
     {{128 + 0x100, 0x11}},
     128 + 0x100,
     128 + 0x101,
     false,
     nullptr},
};

bool setsTheHeader(const EdgeInput& row) {
    const FileKind kind = fileKind(row.fileName);
    return kind == FileKind::Hex || (kind == FileKind::Dat && row.content.size() != 128);
}

bool isHeaderFieldByte(std::int64_t i) {
    return (i >= 0 && i <= 16) || (i >= 18 && i <= 23);
}

void PrintTo(const EdgeInput& row, std::ostream* os) {
    *os << row.name;
}

class EdgeOfLoadingAtTheCore : public ::testing::TestWithParam<EdgeInput> {};

TEST_P(EdgeOfLoadingAtTheCore, StoresOnlyItsBytes) {
    const EdgeInput& row = GetParam();
    TempDir dir;
    const std::string path = dir.file(row.fileName);
    writeFile(path, row.content);
    const TapeState before = usedState();
    FixedHost host;

    const std::optional<LoadResult> loaded = loadFile(path, before, host);

    ASSERT_TRUE(loaded);
    const TapeState& after = loaded->state;
    EXPECT_EQ(after.ImageLength, row.content.size() == 128 && fileKind(path) == FileKind::Dat
                                     ? before.ImageLength
                                     : row.imageLength);
    for (const auto& [index, value] : row.bytes) {
        EXPECT_EQ(after.image.at(index), value) << "index " << index;
    }
    for (std::int64_t i = 0; i < TapeImage::kSize; ++i) {
        if ((i >= row.storedFirst && i < row.storedEnd) ||
            (setsTheHeader(row) && isHeaderFieldByte(i)))
            continue;
        ASSERT_EQ(after.image.at(i), before.image.at(i)) << "index " << i;
    }
    HeaderFields shown;
    HED_READ(after.image, shown);
    EXPECT_EQ(loaded->fields, shown);
    if (setsTheHeader(row)) {
        EXPECT_EQ(loaded->fields.Size, row.size);
    }
    EXPECT_EQ(after.BasePath, withoutExtension(path));
    EXPECT_EQ(loaded->pathLine, path);
}

class EdgeOfLoadingThroughTheCli : public ::testing::TestWithParam<EdgeInput> {};

TEST_P(EdgeOfLoadingThroughTheCli, LoadsAndWritesItsBytes) {
    const EdgeInput& row = GetParam();
    TempDir dir;
    const std::string path = dir.file(row.fileName);
    writeFile(path, row.content);

    const CliRun info = runCli({"--info", path}, dir.path().string());
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\nsize: " + std::string(row.size) + "\n"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("\nimage-length: " + std::to_string(row.imageLength) + "\n"),
              std::string::npos)
        << info.out;

    const std::string output = dir.file("out.mzt");
    const CliRun mzt = runCli({"-q", "--mzt", "-o", output, path}, dir.path().string());
    ASSERT_EQ(mzt.exitCode, 0) << mzt.err;
    const std::string written = readText(output);
    ASSERT_EQ(written.size(), static_cast<std::size_t>(row.imageLength));
    for (const auto& [index, value] : row.bytes) {
        if (index < row.imageLength) {
            EXPECT_EQ(static_cast<std::uint8_t>(written[static_cast<std::size_t>(index)]), value)
                << "index " << index;
        }
    }
    if (row.mztComesBack) {
        EXPECT_TRUE(written == row.content);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, EdgeOfLoadingAtTheCore,
                         ::testing::ValuesIn(reliability::uncoveredAtCore(kEdgeInputs)),
                         [](const auto& row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Files, EdgeOfLoadingThroughTheCli, ::testing::ValuesIn(kEdgeInputs),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- a named pipe ----

// A pipe that nobody writes to would hold the open, or the first read, for ever: it is refused at
// once, by the window's loader and by tonemak-cli, which writes nothing.
class NamedPipeWithoutAWriter : public ::testing::TestWithParam<const char*> {};

TEST_P(NamedPipeWithoutAWriter, IsRefusedAtOnce) {
    TempDir dir;
    const std::string path = dir.file(std::string("PIPE") + GetParam());
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
    const std::string message =
        "Path/File access error (not a regular file but a named pipe): " + path;

    FixedHost host;
    ::alarm(30);  // a load that waits for a writer ends the test program rather than hanging it
    EXPECT_TONEMAK_ERROR(loadFile(path, TapeState(), host), 75, message);
    ::alarm(0);

    const CliRun run = runCli({"-q", path}, dir.path().string());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tonemak-cli: error 75: " + message + "\n");
    EXPECT_FALSE(std::filesystem::exists(withoutExtension(path) + ".wav"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NamedPipeWithoutAWriter, ::testing::Values(".mzt", ".dat", ".hex"),
                         [](const auto& row) { return std::string(row.param + 1); });

}  // namespace
}  // namespace tonemak
