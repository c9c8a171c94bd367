// tonemak-cli with recordings: .wav and .flac inputs decoded into .mzt files, --info's report,
// and --verify after writing a signal.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "loaders/file_loader.h"
#include "support/fixed_host.h"
#include "support/test_signals.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using testing::cli;
using testing::CliRun;
using testing::imageBytes;
using testing::makeProgram;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::vector<std::string> folderNames(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes the signal of HELLO.mzt carries: its header as HED_SET stores the fields shown.
std::vector<std::uint8_t> helloOnTape() {
    FixedHost host;
    LoadResult loaded =
        loadFile(std::string(TONEMAK_EXAMPLES) + "/HELLO.mzt", TapeState(), host).value();
    HED_SET(loaded.fields, loaded.state.image);
    return imageBytes(loaded.state);
}

TEST(CliDecode, AWavBecomesTheTapeImageBesideIt) {
    TempDir dir;
    std::filesystem::copy_file(std::string(TONEMAK_EXAMPLES) + "/HELLO.mzt", dir.file("HELLO.mzt"));
    ASSERT_EQ(cli("-q --copies HELLO.mzt", dir.path().string()).status, 0);
    std::filesystem::remove(dir.file("HELLO.mzt"));

    const CliRun run = cli("HELLO.wav", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "wrote HELLO.mzt: HELLO (2000 baud): header clean, body clean\n");
    EXPECT_EQ(readFile(dir.file("HELLO.mzt")), helloOnTape());
    EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"HELLO.mzt", "HELLO.wav"}));
}

TEST(CliDecode, InfoPrintsTheReportAndWritesNothing) {
    TempDir dir;
    std::filesystem::copy_file(std::string(TONEMAK_EXAMPLES) + "/HELLO.mzt", dir.file("HELLO.mzt"));
    ASSERT_EQ(cli("-q --copies HELLO.mzt -o TAPE.wav", dir.path().string()).status, 0);
    const CliRun run = cli("--info TAPE.wav", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "recording: TAPE.wav\n"
              "sample-rate: 22050\n"
              "channels: 1 (read: 1)\n"
              "seconds: 16.43\n"
              "programs: 1 (readable: 1)\n"
              "program 1: HELLO: type 01, size 0022, load 1200, exec 1200, 2000 baud\n"
              "  header: clean at 8.37 s, two copies\n"
              "  body: clean at 14.04 s, two copies\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"HELLO.mzt", "TAPE.wav"}));
}

// Three programs in a FLAC recording, the second spoilt in both copies of its body.
struct Tape {
    std::vector<TapeState> programs;
    std::vector<std::uint8_t> flac;
};

Tape threePrograms(bool spoilSecond) {
    Tape tape;
    tape.programs = {makeProgram(20, 1, "ONE"), makeProgram(30, 2, "TWO"),
                     makeProgram(10, 3, "THREE")};
    std::vector<testing::Damage> damage;
    if (spoilSecond)
        damage = {{1, true, 0, 4}, {1, true, 1, 4}};
    tape.flac = testing::soundFile(testing::tapeWithCopies(tape.programs, 1200, true, damage),
                                   SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    return tape;
}

TEST(CliDecode, SeveralProgramsAreNumberedInTapeOrder) {
    TempDir dir;
    const Tape tape = threePrograms(false);
    writeFile(dir.file("GAMES.flac"), tape.flac);
    const CliRun run = cli("-q GAMES.flac", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readFile(dir.file("GAMES-" + std::to_string(i + 1) + ".mzt")),
                  imageBytes(tape.programs[static_cast<std::size_t>(i)]));
    }
    const CliRun named = cli("-q GAMES.flac -o OUT.mzt", dir.path().string());
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(readFile(dir.file("OUT-3.mzt")), imageBytes(tape.programs[2]));
}

TEST(CliDecode, AProgramThatCannotBeReadIsNamedAndFailsTheRun) {
    TempDir dir;
    const Tape tape = threePrograms(true);
    writeFile(dir.file("GAMES.flac"), tape.flac);
    const CliRun run = cli("-q GAMES.flac", dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tonemak-cli: program 2 of GAMES.flac could not be read: TWO: type 01"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("  body: failed at "), std::string::npos) << run.err;
    EXPECT_EQ(folderNames(dir),
              (std::vector<std::string>{"GAMES-1.mzt", "GAMES-3.mzt", "GAMES.flac"}));
    EXPECT_EQ(readFile(dir.file("GAMES-3.mzt")), imageBytes(tape.programs[2]));
}

// A FLAC file with a damaged frame in its middle: the programs on either side of it are written,
// the damage is told with its time, and the run fails; --info and --timeline say the same.
TEST(CliDecode, ADamagedFrameIsToldAndReadOnPast) {
    TempDir dir;
    const Tape tape = threePrograms(false);
    std::vector<std::uint8_t> flac = tape.flac;
    for (std::size_t i = flac.size() / 2; i < flac.size() / 2 + 64; ++i) flac[i] ^= 0x5A;
    writeFile(dir.file("GAMES.flac"), flac);
    const CliRun run = cli("-q GAMES.flac", dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tonemak-cli: GAMES.flac: part of the recording could not be read: "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(dir.file("GAMES-1.mzt")), imageBytes(tape.programs[0]));
    EXPECT_EQ(readFile(dir.file("GAMES-3.mzt")), imageBytes(tape.programs[2]));

    const CliRun info = cli("--info --timeline GAMES.svg GAMES.flac", dir.path().string());
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.out.find("\ndamage: part of the recording could not be read: "),
              std::string::npos)
        << info.out;
    const std::vector<std::uint8_t> svg = readFile(dir.file("GAMES.svg"));
    const std::string text(svg.begin(), svg.end());
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<title>could not be read: "), std::string::npos);
}

// A phone's recording, AAC in MP4, is no kind the sound file library reads: the refusal says how
// to make one it does.
TEST(CliDecode, AnM4aSaysHowToConvertIt) {
    TempDir dir;
    writeFile(dir.file("PHONE.M4A"), std::string("....ftypM4A "));
    const CliRun run = cli("-q PHONE.M4A", dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tonemak-cli: error: PHONE.M4A is not a "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("tonemak-cli: convert it to WAV or FLAC first, for example with ffmpeg "
                           "-i PHONE.M4A PHONE.wav\n"),
              std::string::npos)
        << run.err;
}

// --timeline draws one recording.
TEST(CliDecode, TimelineTakesOneRecording) {
    TempDir dir;
    const CliRun run = cli("--timeline T.svg HELLO.mzt", dir.path().string());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--timeline draws one recording"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("T.svg")));
}

// A tape image decoded never takes the place of a file already there unless it is asked to: that
// file may hold the program as a better recording gave it.
TEST(CliDecode, AnExistingImageIsReplacedOnlyWithForce) {
    TempDir dir;
    std::filesystem::copy_file(std::string(TONEMAK_EXAMPLES) + "/HELLO.mzt", dir.file("HELLO.mzt"));
    ASSERT_EQ(cli("-q HELLO.mzt", dir.path().string()).status, 0);
    const std::vector<std::uint8_t> before = readFile(dir.file("HELLO.mzt"));
    ASSERT_NE(before, helloOnTape());  // the name's padding differs on tape

    const CliRun refused = cli("-q HELLO.wav", dir.path().string());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "tonemak-cli: error 58: File already exists (give --force to replace it, or -o to "
              "write the programs under another name): HELLO.mzt\n");
    EXPECT_EQ(readFile(dir.file("HELLO.mzt")), before);
    // A link to it is the file too.
    std::filesystem::create_symlink("HELLO.mzt", dir.file("LINK.mzt"));
    EXPECT_EQ(cli("-q HELLO.wav -o LINK.mzt", dir.path().string()).status, 1);
    EXPECT_EQ(readFile(dir.file("HELLO.mzt")), before);

    const CliRun elsewhere = cli("-q HELLO.wav -o OTHER.mzt", dir.path().string());
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
    EXPECT_EQ(readFile(dir.file("OTHER.mzt")), helloOnTape());

    const CliRun forced = cli("-q --force HELLO.wav", dir.path().string());
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(readFile(dir.file("HELLO.mzt")), helloOnTape());
    EXPECT_EQ(folderNames(dir),
              (std::vector<std::string>{"HELLO.mzt", "HELLO.wav", "LINK.mzt", "OTHER.mzt"}));
}

// One output that cannot be written costs its own program and no other.
TEST(CliDecode, AnOutputThatCannotBeWrittenStopsNoOther) {
    TempDir dir;
    const Tape tape = threePrograms(false);
    writeFile(dir.file("GAMES.flac"), tape.flac);
    std::filesystem::create_directory(dir.file("GAMES-2.mzt"));
    writeFile(dir.file("GAMES-3.mzt"), std::string("kept"));
    const CliRun run = cli("GAMES.flac", dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "wrote GAMES-1.mzt: ONE (1200 baud): header clean, body clean\n"
              "tonemak-cli: error 75: Path/File access error (Is a directory; nothing was "
              "changed): GAMES-2.mzt\n"
              "tonemak-cli: error 58: File already exists (give --force to replace it, or -o to "
              "write the programs under another name): GAMES-3.mzt\n");
    EXPECT_EQ(readFile(dir.file("GAMES-1.mzt")), imageBytes(tape.programs[0]));
    EXPECT_EQ(readFile(dir.file("GAMES-3.mzt")), (std::vector<std::uint8_t>{'k', 'e', 'p', 't'}));

    // Each recording of several on its own, the failed ones named at the end.
    writeFile(dir.file("NONE.wav"), std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 0});
    std::filesystem::remove(dir.file("GAMES-1.mzt"));
    const CliRun both = cli("-q --force NONE.wav GAMES.flac", dir.path().string());
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.err,
              "tonemak-cli: error 321: Invalid file format (not a sound file that can be read): "
              "NONE.wav\n"
              "tonemak-cli: error 75: Path/File access error (Is a directory; nothing was "
              "changed): GAMES-2.mzt\n"
              "tonemak-cli: 2 of 2 inputs failed: NONE.wav, GAMES.flac\n");
    EXPECT_EQ(readFile(dir.file("GAMES-1.mzt")), imageBytes(tape.programs[0]));
    EXPECT_EQ(readFile(dir.file("GAMES-3.mzt")), imageBytes(tape.programs[2]));
}

// The options that shape a signal or a header have nothing to act on in a recording: each is a
// usage error that writes nothing, not a run that quietly decodes instead of playing.
TEST(CliDecode, SignalOptionsAreRefusedForARecording) {
    TempDir dir;
    std::filesystem::copy_file(std::string(TONEMAK_EXAMPLES) + "/HELLO.mzt", dir.file("HELLO.mzt"));
    ASSERT_EQ(cli("-q HELLO.mzt -o TAPE.wav", dir.path().string()).status, 0);
    std::filesystem::remove(dir.file("HELLO.mzt"));
    const struct {
        const char* args;
        const char* option;
    } rows[] = {
        {"--play", "--play"},
        {"--verify", "--verify"},
        {"--machine mz700", "--machine"},
        {"--baud 1200", "--baud"},
        {"--copies", "--copies"},
        {"--shape square", "--shape"},
        {"--volume 50", "--volume"},
        {"--cut 70", "--cut"},
        {"--high-compress", "--high-compress"},
        {"--name GAME", "--name"},
        {"--size 10", "--size"},
        {"--load-adr 1200", "--load-adr"},
        {"--exec-adr 0", "--exec-adr"},
        {"--type 02", "--type"},
        {"--mti", "--mti"},
    };
    for (const auto& row : rows) {
        const CliRun run = cli(std::string("-q TAPE.wav ") + row.args, dir.path().string());
        EXPECT_EQ(run.status, 2) << row.args;
        EXPECT_EQ(run.err, std::string(row.option) +
                               " does not apply to a recording: TAPE.wav is decoded into tape "
                               "images as it is\nRun with --help for more information.\n")
            << row.args;
        EXPECT_EQ(run.out, "") << row.args;
        EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"TAPE.wav"})) << row.args;
    }
    const CliRun kept = cli("-q --mzt TAPE.wav -o OUT.mzt", dir.path().string());
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(readFile(dir.file("OUT.mzt")), helloOnTape());
}

// Failures that leave nothing behind.
struct FailureRow {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* message;
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

class CliDecodeFailure : public ::testing::TestWithParam<FailureRow> {};

TEST_P(CliDecodeFailure, ExitsOneSayingHowFarItGot) {
    TempDir dir;
    writeFile(dir.file("TAPE.wav"), GetParam().file);
    const CliRun run = cli("-q TAPE.wav", dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, GetParam().message);
    EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"TAPE.wav"}));
}

std::vector<std::uint8_t> cutAfter(double seconds) {
    testing::Audio audio = testing::wavSamples(testing::writerWav(makeProgram(40, 4), {}));
    audio.samples.resize(static_cast<std::size_t>(seconds * audio.rate));
    return testing::soundFile(audio, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, CliDecodeFailure,
    ::testing::Values(
        FailureRow{"Silence", cutAfter(0.5),
                   "tonemak-cli: error 321: Invalid file format (no program could be read; got "
                   "as far as no leader found): TAPE.wav\n"},
        FailureRow{"HeaderOnly", cutAfter(11),
                   "tonemak-cli: error 321: Invalid file format (no program could be read; got "
                   "as far as the header at 8.37 s with no body after it): TAPE.wav\n"},
        FailureRow{"NoSoundFile", std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 0},
                   "tonemak-cli: error 321: Invalid file format (not a sound file that can be "
                   "read): TAPE.wav\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// --verify after a write.
struct VerifyRow {
    const char* name;
    const char* args;
    int status;
    const char* out;
    const char* err;
};

void PrintTo(const VerifyRow& row, std::ostream* out) {
    *out << row.name;
}

class CliVerify : public ::testing::TestWithParam<VerifyRow> {};

TEST_P(CliVerify, ReadsTheWrittenFileBack) {
    TempDir dir;
    std::filesystem::copy_file(std::string(TONEMAK_EXAMPLES) + "/HELLO.mzt", dir.file("HELLO.mzt"));
    const VerifyRow& row = GetParam();
    const CliRun run = cli(std::string("-q --verify HELLO.mzt ") + row.args, dir.path().string());
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, CliVerify,
    ::testing::Values(
        VerifyRow{"DecodersOwnWay", "", 0,
                  "verified: HELLO.wav gives back its header and body, read as the decoder "
                  "reads it, not with a machine's timing (--machine NAME reads it as that "
                  "machine does)\n",
                  ""},
        VerifyRow{"MachineOfNoKnownTiming", "--machine MZ-2000", 0,
                  "verified: HELLO.wav gives back its header and body, read as the decoder "
                  "reads it: the MZ-2000's timing is not known\n",
                  ""},
        VerifyRow{"Mz700", "--machine mz700 --copies", 0,
                  "verified: HELLO.wav gives back its header and body, read sampled 350 and 366 "
                  "us after each rising edge, as mz700 does\n",
                  ""},
        VerifyRow{"Mz800", "--machine mz800 --shape square", 0,
                  "verified: HELLO.wav gives back its header and body, read sampled 379 us after "
                  "each rising edge, as mz800 does\n",
                  ""},
        VerifyRow{"Silent", "--volume 0", 1, "",
                  "tonemak-cli: verify: HELLO.wav: nothing read back: no leader found\n"},
        VerifyRow{"StandardOutput", "-o - >/dev/null", 1, "",
                  "tonemak-cli: error 380: Invalid property value (--verify reads the file back, "
                  "and the standard output cannot be read)\n"},
        VerifyRow{"Device", "-o /dev/null", 1, "",
                  "tonemak-cli: error 380: Invalid property value (--verify reads the file back, "
                  "and /dev/null is no regular file)\n"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tonemak
