#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/host.h"
#include "image/tape_image.h"
#include "loaders/dropped_file_loader.h"
#include "signal/tape_signal_writer.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using tonemak::testing::readFile;
using tonemak::testing::TempDir;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs tonemak-cli with `args` (already quoted where needed) in `folder`.
CliRun cli(const std::string& args, const std::string& folder = ".") {
    TempDir captures;
    const std::string err = captures.file("err");
    const std::string command = "cd " + quote(folder) + " && " + quote(TONEMAK_CLI) + " " + args +
                                " 2>" + quote(err) + " </dev/null";
    CliRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto errBytes = readFile(err);
    run.err.assign(errBytes.begin(), errBytes.end());
    return run;
}

std::string example(const std::string& name) {
    return std::string(TONEMAK_EXAMPLES) + "/" + name;
}

std::string copyExample(const TempDir& dir, const std::string& name) {
    std::filesystem::copy_file(example(name), dir.file(name));
    return dir.file(name);
}

// The signal the core writes for a file loaded as the window loads it, to compare with the CLI.
std::vector<std::uint8_t> coreSignal(const std::string& input, const HeaderFields* edits,
                                     const std::string& baud, const TempDir& dir) {
    FixedSignalHost host;
    LoadResult dropped = loadDroppedFile(input, TapeState(), host).value();
    TapeState& state = dropped.state;
    HeaderFields& fields = dropped.fields;
    if (edits)
        fields = *edits;
    WavHeaderTemplate headerTemplate;
    const std::string out = dir.file("core.wav");
    writeWavFile(state, fields, baud, out, headerTemplate, host);
    return readFile(out);
}

TEST(Cli, WavOutBesideTheInputMatchesTheCore) {
    TempDir dir;
    const std::string input = copyExample(dir, "HELLO.mzt");
    const CliRun run = cli("-q HELLO.mzt", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto wav = readFile(dir.file("HELLO.wav"));
    ASSERT_FALSE(wav.empty());
    EXPECT_EQ(wav, coreSignal(input, nullptr, "2000", dir));
}

TEST(Cli, HexWithAddressesGivesTheSameTapeAsTheImage) {
    TempDir dir;
    copyExample(dir, "HELLO.hex");
    const CliRun run =
        cli("--mzt --name HELLO --load-adr 1200 --exec-adr 1200 -o out.mzt HELLO.hex",
            dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir.file("out.mzt")), readFile(example("HELLO.mzt")));
}

TEST(Cli, OptionsReachTheWriter) {
    TempDir dir;
    const std::string input = copyExample(dir, "HELLO.mzt");
    const CliRun run =
        cli("-q --mti --baud 1200 --shape square --volume 80 --cut 90 --name 'HI\\r' HELLO.mzt",
            dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("HELLO.wav")));
    const auto mti = readFile(dir.file("HELLO.mti"));

    FixedSignalHost host(WaveParameters{WaveShape::Square, "80", "90"});
    LoadResult dropped = loadDroppedFile(input, TapeState(), host).value();
    TapeState& state = dropped.state;
    HeaderFields& fields = dropped.fields;
    fields.Name = "HI\r";
    WavHeaderTemplate headerTemplate;
    writeWavFile(state, fields, "1200", dir.file("core.wav"), headerTemplate, host);
    EXPECT_EQ(mti, readFile(dir.file("core.wav")));
}

TEST(Cli, InfoPrintsTheFieldsAndWritesNothing) {
    TempDir dir;
    copyExample(dir, "HELLO.mzt");
    const CliRun run = cli("--info --high-compress HELLO.mzt", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "type: 01\n"
              "name: HELLO\\r     \n"
              "size: 0022\n"
              "body-bytes: 34\n"
              "load-adr: 1200\n"
              "exec-adr: 1200\n"
              "image-length: 162\n"
              "output: HELLO.wav\n"
              "baud: 2100\n"
              "short-pulse-us: 317.4603\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("HELLO.wav")));
}

TEST(Cli, FailuresExitOneWithNumberAndDescription) {
    TempDir dir;
    copyExample(dir, "HELLO.mzt");
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"missing.mzt", "tonemak-cli: error 53: File not found"},
        {"nofolder/x.dat", "tonemak-cli: error 76: Path not found"},
        {"--baud 0 HELLO.mzt", "tonemak-cli: error 11: Division by zero"},
        {"--baud abc HELLO.mzt", "tonemak-cli: error 11: Division by zero"},
        {"--type 100 HELLO.mzt", "tonemak-cli: error 6: Overflow"},
        {"--high-compress --baud 30000 HELLO.mzt", "tonemak-cli: error 11: Division by zero"},
        {"-o nofolder/out.wav HELLO.mzt", "tonemak-cli: error 76: Path not found"},
        {"notes.txt", "tonemak-cli: error: notes.txt is not a .mzt, .mzf, .m12, .dat or .hex file"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(std::string("-q ") + c.args, dir.path().string());
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.args << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("HELLO.wav"))) << c.args;
    }
}

// Most MZ software circulates as ".mzf" and ".m12": the same image, loaded as a ".mzt" is, with
// "MZT Out" writing the ".mzt" beside it and leaving the original alone.
TEST(Cli, CommunityNamesLoadAsTapeImages) {
    TempDir dir;
    const std::string hello = copyExample(dir, "HELLO.mzt");
    const std::vector<std::uint8_t> image = readFile(hello);
    std::filesystem::copy_file(hello, dir.file("GAME.MZF"));
    std::filesystem::copy_file(hello, dir.file("game.m12"));
    ASSERT_EQ(cli("-q HELLO.mzt", dir.path().string()).status, 0);
    ASSERT_EQ(cli("-q --mzt -o HELLO-out.mzt HELLO.mzt", dir.path().string()).status, 0);

    const CliRun mzt = cli("-q --mzt GAME.MZF", dir.path().string());
    ASSERT_EQ(mzt.status, 0) << mzt.err;
    EXPECT_EQ(readFile(dir.file("GAME.mzt")), readFile(dir.file("HELLO-out.mzt")));
    EXPECT_EQ(readFile(dir.file("GAME.MZF")), image);

    const CliRun wav = cli("-q game.m12", dir.path().string());
    ASSERT_EQ(wav.status, 0) << wav.err;
    EXPECT_EQ(readFile(dir.file("game.wav")), readFile(dir.file("HELLO.wav")));
    EXPECT_EQ(readFile(dir.file("game.m12")), image);
}

// A damaged HEX file loads as written, with one warning a bad record, and succeeds.
TEST(Cli, DamagedHexWarnsOfEachBadRecord) {
    TempDir dir;
    testing::writeFile(dir.file("GAME.hex"), std::string(":02120000AABB87\r\n"
                                                         ":02120000AABB88\r\n"
                                                         ":001200000G\r\n"
                                                         ":00000001FF\r\n"));
    const CliRun run = cli("-q --info GAME.hex", dir.path().string());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "tonemak-cli: warning: GAME.hex, line 2: its checksum is 88, where its bytes call "
              "for 87 (loaded as written)\n"
              "tonemak-cli: warning: GAME.hex, line 3: character 11 ('G') is no hexadecimal digit "
              "(loaded as written)\n");
    EXPECT_NE(run.out.find("\nsize: 1202\n"), std::string::npos) << run.out;

    testing::writeFile(dir.file("GOOD.hex"), std::string(":02120000AABB87\r\n:00000001FF\r\n"));
    const CliRun good = cli("-q GOOD.hex", dir.path().string());
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.err, "");
}

TEST(Cli, UsageErrorsExitTwo) {
    for (const char* args :
         {"", "--shape triangle x.mzt", "--bogus x.mzt", "--mzt --mti x.mzt", "--play --mzt x.mzt",
          "--play --info x.mzt", "--play -o y.wav x.mzt"}) {
        EXPECT_EQ(cli(args).status, 2) << args;
    }
    const CliRun help = cli("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--high-compress"), std::string::npos);
    EXPECT_NE(help.out.find("--play"), std::string::npos);
    EXPECT_EQ(cli("--version").out, "tonemak-cli 0.03\n");
}

}  // namespace
}  // namespace tonemak
