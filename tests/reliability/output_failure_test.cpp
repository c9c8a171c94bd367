// Outputs that the file system refuses, for "MZT Out" and "Wav Out", at the core and through
// tonemak-cli. Each is an error with its number and a message that names the file, never a
// success; the image keeps what it held (HED_SET has stored the fields, as it does before every
// output), the fields and the WAV header template are unchanged, and an existing file is left
// exactly as it was, whenever the failure comes: nothing is replaced by a partial file, no
// temporary file is left, and the message says that nothing was changed. Only a device, which is
// written directly, cannot promise that.
//
// CI runs as root, where permissions stop no write: the read-only rows use read-only mounts, and
// skip, saying why, on a machine that does not allow mounting.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/byte_sink.h"
#include "image/mzt_writer.h"
#include "image/tape_image.h"
#include "loaders/file_loader.h"
#include "reliability_support.h"
#include "signal/tape_signal_writer.h"
#include "support/fixed_host.h"
#include "support/fixed_signal_host.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using reliability::CliRun;
using reliability::readText;
using reliability::runCli;
using reliability::ScopedMount;
using testing::TempDir;
using testing::writeFile;

enum class Writer { Mzt, Wav };

const char* extensionOf(Writer writer) {
    return writer == Writer::Mzt ? ".mzt" : ".wav";
}

// A Name of sixteen characters leaves no zero byte in the header, so that the header comes back
// from HED_READ and HED_SET unchanged.
const HeaderFields kFields{"01", "GAME\r           ", "2E60", "1200", "1200"};

// A program of 12,000 bytes, more than the small disk below takes.
TapeState program() {
    TapeState state;
    for (std::int64_t i = 0; i < TapeImage::kSize; ++i)
        state.image.set(i, static_cast<std::uint8_t>((i * 13 + 1) & 0xFF));
    state.ImageLength = 12'000;
    HED_SET(kFields, state.image);
    return state;
}

// Where the output goes, and what must survive the failure.
struct Destination {
    std::string path;
    std::string detail;                // the operating system's text in the message
    std::string skip;                  // why the row cannot be set up here
    std::string keep;                  // a file whose contents must be left as they are
    std::string keepContent;           // ...and those contents
    std::string absent;                // a path the failure must not create
    std::string folder;                // a folder that must hold, after the failure...
    std::vector<std::string> entries;  // ...exactly these names (no temporary file)
    bool direct = false;               // a device, written directly
    std::vector<ScopedMount> mounts;
};

using MakeDestination = std::function<Destination(const TempDir&, const std::string& extension)>;

struct BadOutput {
    const char* name;
    MakeDestination make;
    int number;
    const char* description;
    const char* mztCoveredAtCoreBy;
    const char* wavCoveredAtCoreBy;
};

constexpr const char* kEarlier = "an earlier output";
constexpr std::size_t kSmallDisk = 8'192;

Destination keepingAFile(const std::string& path) {
    writeFile(path, std::string(kEarlier));
    Destination d;
    d.path = path;
    d.keep = path;
    d.keepContent = kEarlier;
    return d;
}

const BadOutput kBadOutputs[] = {
    {"IntoAFolderThatDoesNotExist",
     [](const TempDir& dir, const std::string& ext) {
         Destination d;
         d.path = dir.file("gone/GAME" + ext);
         d.detail = "No such file or directory";
         d.absent = dir.file("gone");
         return d;
     },
     76, "Path not found", "MztWriter.OutputFailures", "WavFile.MissingFolder"},
    {"OntoAFolder",
     [](const TempDir& dir, const std::string& ext) {
         std::filesystem::create_directory(dir.file("GAME" + ext));
         Destination d = keepingAFile(dir.file("GAME" + ext + "/inside"));
         d.path = dir.file("GAME" + ext);
         d.detail = "Is a directory";
         return d;
     },
     75, "Path/File access error", nullptr, nullptr},
    {"OntoAReadOnlyFile",
     [](const TempDir& dir, const std::string& ext) {
         Destination d = keepingAFile(dir.file("GAME" + ext));
         if (::geteuid() != 0) {
             ::chmod(d.path.c_str(), 0444);
             d.detail = "Permission denied";
             return d;
         }
         d.mounts.push_back(ScopedMount::readOnly(d.path));
         d.detail = "Read-only file system";
         if (!d.mounts.back().mounted())
             d.skip = "root writes any file, and a read-only bind mount failed: " +
                      d.mounts.back().why();
         return d;
     },
     70, "Permission denied", nullptr, nullptr},
    {"OntoAReadOnlyFileSystem",
     [](const TempDir& dir, const std::string& ext) {
         std::filesystem::create_directory(dir.file("ro"));
         Destination d = keepingAFile(dir.file("ro/GAME" + ext));
         d.mounts.push_back(ScopedMount::readOnly(dir.file("ro")));
         d.detail = "Read-only file system";
         if (!d.mounts.back().mounted())
             d.skip = "a read-only mount is not allowed here: " + d.mounts.back().why();
         return d;
     },
     70, "Permission denied", nullptr, nullptr},
    {"OntoTheFullDevice",
     [](const TempDir&, const std::string&) {
         Destination d;
         d.path = "/dev/full";
         d.detail = "No space left on device";
         d.direct = true;
         if (::access("/dev/full", W_OK) != 0)
             d.skip = "no /dev/full here";
         return d;
     },
     61, "Disk full", "MztWriter.OutputFailures", nullptr},
    {"OntoADiskThatFillsUp",
     [](const TempDir& dir, const std::string& ext) {
         std::filesystem::create_directory(dir.file("small"));
         std::vector<ScopedMount> mounts;
         mounts.push_back(ScopedMount::tmpfs(dir.file("small"), kSmallDisk));
         if (!mounts.back().mounted()) {
             Destination d;
             d.skip = "a small tmpfs cannot be mounted here: " + mounts.back().why();
             return d;
         }
         // The earlier output stays whole although the new one fills the disk.
         Destination d = keepingAFile(dir.file("small/GAME" + ext));
         d.mounts = std::move(mounts);
         d.detail = "No space left on device";
         d.folder = dir.file("small");
         d.entries = {"GAME" + ext};
         return d;
     },
     61, "Disk full", nullptr, nullptr},
};

struct OutputCase {
    BadOutput row;
    Writer writer;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.row.name << (c.writer == Writer::Mzt ? " (MZT Out)" : " (Wav Out)");
}

// Every row for both writers; with `atTheCore`, only those no other test covers at the core.
std::vector<OutputCase> outputCases(bool atTheCore) {
    std::vector<OutputCase> cases;
    for (const BadOutput& row : kBadOutputs) {
        if (!atTheCore || row.mztCoveredAtCoreBy == nullptr)
            cases.push_back({row, Writer::Mzt});
        if (!atTheCore || row.wavCoveredAtCoreBy == nullptr)
            cases.push_back({row, Writer::Wav});
    }
    return cases;
}

std::string expectedMessage(const BadOutput& row, const Destination& d) {
    return std::string(row.description) + " (" + d.detail +
           (d.direct ? "" : "; nothing was changed") + "): " + d.path;
}

// What a failed output leaves: the kept file as it was, no new path, no temporary file.
void expectLeftBehind(const Destination& d) {
    if (!d.keep.empty()) {
        EXPECT_EQ(readText(d.keep), d.keepContent);
    }
    if (!d.absent.empty()) {
        EXPECT_FALSE(std::filesystem::exists(d.absent));
    }
    if (!d.folder.empty()) {
        EXPECT_EQ(testing::entriesOf(d.folder), d.entries);
    }
}

class RefusedOutputAtTheCore : public ::testing::TestWithParam<OutputCase> {};

TEST_P(RefusedOutputAtTheCore, IsAnErrorAndLosesNothing) {
    const OutputCase& c = GetParam();
    TempDir dir;
    const Destination d = c.row.make(dir, extensionOf(c.writer));
    if (!d.skip.empty())
        GTEST_SKIP() << d.skip;

    TapeState state = program();
    state.image.set(0, 0x05);  // HED_SET stores the Type field over it before the file is opened
    TapeState expected = state;
    HED_SET(kFields, expected.image);
    HeaderFields fields = kFields;
    WavHeaderTemplate headerTemplate;
    headerTemplate.patchSizes(5'000);  // the sizes of an earlier write
    const WavHeaderTemplate templateBefore = headerTemplate;
    FixedSignalHost host;

    if (c.writer == Writer::Mzt) {
        EXPECT_TONEMAK_ERROR(writeMztFile(state, fields, d.path), c.row.number,
                             expectedMessage(c.row, d));
    } else {
        EXPECT_TONEMAK_ERROR(writeWavFile(state, fields, "2000", d.path, headerTemplate, host),
                             c.row.number, expectedMessage(c.row, d));
    }

    EXPECT_TRUE(state == expected);
    EXPECT_EQ(fields, kFields);
    EXPECT_EQ(headerTemplate.bytes(), templateBefore.bytes());
    expectLeftBehind(d);
}

class RefusedOutputThroughTheCli : public ::testing::TestWithParam<OutputCase> {};

TEST_P(RefusedOutputThroughTheCli, IsAnErrorAndLosesNothing) {
    const OutputCase& c = GetParam();
    TempDir dir;
    const Destination d = c.row.make(dir, extensionOf(c.writer));
    if (!d.skip.empty())
        GTEST_SKIP() << d.skip;
    const TapeState state = program();
    const std::string input = dir.file("PROG.mzt");
    writeFile(input, std::vector<std::uint8_t>(state.image.bytes().begin(),
                                               state.image.bytes().begin() + state.ImageLength));
    const std::string inputBytes = readText(input);

    std::vector<std::string> args{"-q", "-o", d.path, input};
    if (c.writer == Writer::Mzt)
        args.insert(args.begin(), "--mzt");
    const CliRun run = runCli(args, dir.path().string());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tonemak-cli: error " + std::to_string(c.row.number) + ": " +
                           expectedMessage(c.row, d) + "\n");
    EXPECT_EQ(readText(input), inputBytes);
    // The CLI loads the file as a drop would; its header comes back unchanged.
    FixedHost host;
    LoadResult dropped = loadFile(input, TapeState(), host).value();
    TapeState& loaded = dropped.state;
    HeaderFields& fields = dropped.fields;
    HED_SET(fields, loaded.image);
    ASSERT_TRUE(std::equal(state.image.bytes().begin(),
                           state.image.bytes().begin() + state.ImageLength,
                           loaded.image.bytes().begin()));
    expectLeftBehind(d);
}

std::string caseName(const ::testing::TestParamInfo<OutputCase>& test) {
    return std::string(test.param.row.name) + (test.param.writer == Writer::Mzt ? "Mzt" : "Wav");
}

INSTANTIATE_TEST_SUITE_P(Destinations, RefusedOutputAtTheCore,
                         ::testing::ValuesIn(outputCases(true)), caseName);
INSTANTIATE_TEST_SUITE_P(Destinations, RefusedOutputThroughTheCli,
                         ::testing::ValuesIn(outputCases(false)), caseName);

// ---- the standard output of --info ----

TEST(CliStandardOutput, ThatRefusesTheFieldsIsAnError) {
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    TempDir dir;
    const std::string input = dir.file("PROG.mzt");
    const TapeState state = program();
    writeFile(input, std::vector<std::uint8_t>(state.image.bytes().begin(),
                                               state.image.bytes().begin() + 200));

    const CliRun full = runCli({"--info", input}, dir.path().string(), "/dev/full");
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err,
              "tonemak-cli: error 61: Disk full (No space left on device): standard output\n");

    const CliRun fine = runCli({"--info", input}, dir.path().string());
    EXPECT_EQ(fine.exitCode, 0) << fine.err;
    EXPECT_EQ(fine.out.rfind("type: 01\nname: GAME\\r", 0), 0u) << fine.out;
}

}  // namespace
}  // namespace tonemak
