#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/cli_run.h"
#include "common/host.h"
#include "image/tape_image.h"
#include "loaders/file_loader.h"
#include "signal/tape_signal_writer.h"
#include "support/fixed_signal_host.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using testing::cli;
using testing::CliRun;
using tonemak::testing::readFile;
using tonemak::testing::TempDir;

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
    LoadResult dropped = loadFile(input, TapeState(), host).value();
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
    LoadResult dropped = loadFile(input, TapeState(), host).value();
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
              "short-pulse-us: 317.4603\n"
              "tape-time: 15.1 s\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("HELLO.wav")));
}

// --info's tape time is the length of the file the same options write: its samples after the
// 44-byte header, at 22,050 a second. Nothing is told where no signal would be written.
TEST(Cli, InfoGivesTheTapeTimeOfTheFileWritten) {
    TempDir dir;
    copyExample(dir, "HELLO.mzt");
    const struct {
        const char* args;
        const char* tapeTime;     // nullptr: no tape-time line
        std::uintmax_t wavBytes;  // of the file the options write; 0: none is written
    } rows[] = {
        {"", "tape-time: 15.7 s\n", 345'398},
        {"--baud 1200", "tape-time: 23.4 s\n", 516'834},
        {"--machine mz700 --copies", "tape-time: 24.7 s\n", 545'218},
        {"--machine mz80b", "tape-time: 15.7 s\n", 345'398},
        {"--high-compress", "tape-time: 15.1 s\n", 333'153},
        {"--mzt", nullptr, 0},
        {"--size 05DC", nullptr, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args);
        const CliRun info =
            cli(std::string("--info ") + row.args + " HELLO.mzt", dir.path().string());
        ASSERT_EQ(info.status, 0) << info.err;
        const std::size_t line = info.out.find("tape-time: ");
        if (row.tapeTime == nullptr) {
            EXPECT_EQ(line, std::string::npos) << info.out;
            continue;
        }
        ASSERT_NE(line, std::string::npos) << info.out;
        EXPECT_EQ(info.out.substr(line), row.tapeTime);
        const CliRun write =
            cli(std::string("-q -o OUT.wav ") + row.args + " HELLO.mzt", dir.path().string());
        ASSERT_EQ(write.status, 0) << write.err;
        const std::uintmax_t bytes = std::filesystem::file_size(dir.file("OUT.wav"));
        EXPECT_EQ(bytes, row.wavBytes);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "tape-time: %.1f s\n",
                      static_cast<double>(bytes - 44) / 22'050);
        EXPECT_STREQ(seconds, row.tapeTime);
    }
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
        {"notes.txt",
         "tonemak-cli: error: notes.txt is not a .mzt, .mzf, .m12, .dat or .hex file, nor a .wav, "
         ".flac, .ogg, .oga, .opus, .mp3, .aiff or .aif recording\n"},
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
    EXPECT_NE(help.out.find("Exit status: 0 on success; 1 on a failure (tonemak-cli: error N: "
                            "description: path);\n2 on a usage error; 130, 143 or 129 when "
                            "stopped by SIGINT, SIGTERM or SIGHUP.\n"),
              std::string::npos)
        << help.out;
    // The version of the package, as the window gives it.
    EXPECT_EQ(cli("--version").out, "tonemak-cli " TONEMAK_VERSION "\n");
}

TEST(Cli, MachinePresetsTheBaudRate) {
    TempDir dir;
    copyExample(dir, "HELLO.mzt");
    const struct {
        const char* machine;
        const char* baud;
    } rows[] = {
        {"mz80k", "1200"},  {"mz80a", "1200"}, {"mz700", "1200"},  {"mz800", "1200"},
        {"mz1500", "1200"}, {"mz80b", "2000"}, {"mz2000", "2000"}, {"mz2500", "2000"},
    };
    const CliRun help = cli("--help");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.machine);
        const CliRun run =
            cli(std::string("--info --machine ") + row.machine + " HELLO.mzt", dir.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("\nbaud: ") + row.baud + "\n"), std::string::npos)
            << run.out;
        EXPECT_NE(help.out.find(row.machine), std::string::npos);
    }
    // The preset writes what the rate itself writes.
    ASSERT_EQ(cli("-q --machine mz700 -o preset.wav HELLO.mzt", dir.path().string()).status, 0);
    ASSERT_EQ(cli("-q --baud 1200 -o rate.wav HELLO.mzt", dir.path().string()).status, 0);
    EXPECT_EQ(readFile(dir.file("preset.wav")), readFile(dir.file("rate.wav")));
    // The written forms name the same machine.
    for (const char* typed : {"MZ-700", "MZ700", "Mz-700"}) {
        const CliRun run =
            cli(std::string("--info --machine ") + typed + " HELLO.mzt", dir.path().string());
        EXPECT_EQ(run.status, 0) << typed << run.err;
        EXPECT_NE(run.out.find("\nbaud: 1200\n"), std::string::npos) << typed;
    }
    // Both at once, or a machine of no family, is a usage error.
    EXPECT_EQ(cli("--machine mz700 --baud 1200 HELLO.mzt", dir.path().string()).status, 2);
    EXPECT_EQ(cli("--machine mz3500 HELLO.mzt", dir.path().string()).status, 2);
}

TEST(Cli, CopiesMatchTheCoreAndAreOffByDefault) {
    TempDir dir;
    const std::string input = copyExample(dir, "HELLO.mzt");
    const CliRun run = cli("-q --copies -o copies.wav HELLO.mzt", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;

    FixedSignalHost host;
    LoadResult dropped = loadFile(input, TapeState(), host).value();
    WavHeaderTemplate headerTemplate;
    SignalOptions options;
    options.copies = true;
    writeWavFile(dropped.state, dropped.fields, "2000", dir.file("core.wav"), headerTemplate, host,
                 options);
    EXPECT_EQ(readFile(dir.file("copies.wav")), readFile(dir.file("core.wav")));
    EXPECT_GT(readFile(dir.file("copies.wav")).size(),
              coreSignal(input, nullptr, "2000", dir).size());
    EXPECT_EQ(cli("--copies --mzt HELLO.mzt", dir.path().string()).status, 2);
}

TEST(Cli, InfoWarnsWhenSizeAndBodyDisagree) {
    TempDir dir;
    copyExample(dir, "HELLO.mzt");
    const struct {
        const char* size;
        const char* warning;  // empty: none
    } rows[] = {
        {"0022", ""},
        {"05DC",
         "warning: the header's Size 05DC is more than the 34 body bytes loaded; no signal "
         "can be written\n"},
        {"0010",
         "warning: the header's Size 0010 is less than the 34 body bytes loaded; the "
         "signal sends the first 16\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        const CliRun run =
            cli(std::string("--info --size ") + row.size + " HELLO.mzt", dir.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("size: ") + row.size + "\nbody-bytes: 34\n"),
                  std::string::npos)
            << run.out;
        const std::size_t warning = run.out.find("warning: ");
        if (*row.warning == 0) {
            EXPECT_EQ(warning, std::string::npos) << run.out;
        } else {
            ASSERT_NE(warning, std::string::npos) << run.out;
            EXPECT_EQ(run.out.substr(warning), row.warning);
        }
    }
}

TEST(Cli, ErrorsNameTheOptionAndItsText) {
    TempDir dir;
    copyExample(dir, "HELLO.mzt");
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--baud abc HELLO.mzt",
         "tonemak-cli: error 11: Division by zero (the baud rate \"abc\" reads as 0)\n"},
        {"--baud '' HELLO.mzt",
         "tonemak-cli: error 11: Division by zero (the baud rate \"\" reads as 0)\n"},
        {"--type 100 HELLO.mzt", "tonemak-cli: error 6: Overflow (the Type \"100\" is above FF)\n"},
        {"--mzt --type 1FF HELLO.mzt",
         "tonemak-cli: error 6: Overflow (the Type \"1FF\" is above FF)\n"},
        {"--high-compress --baud 30000 HELLO.mzt",
         "tonemak-cli: error 11: Division by zero (the baud rate \"30000\" with "
         "--high-compress)\n"},
        {"--size 05DC HELLO.mzt",
         "tonemak-cli: error 380: Invalid property value (the header's Size 05DC is more than the "
         "34 body bytes loaded)\n"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(std::string("-q ") + c.args, dir.path().string());
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_EQ(run.err, c.message) << c.args;
        EXPECT_FALSE(std::filesystem::exists(dir.file("HELLO.wav"))) << c.args;
    }
}

TEST(Cli, StandardOutputCarriesTheSignal) {
    TempDir dir;
    const std::string input = copyExample(dir, "HELLO.mzt");
    const CliRun run = cli("-q -o - HELLO.mzt", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint8_t> core = coreSignal(input, nullptr, "2000", dir);
    EXPECT_EQ(std::vector<std::uint8_t>(run.out.begin(), run.out.end()), core);
    EXPECT_EQ(
        cli("--info -o - HELLO.mzt", dir.path().string()).out.find("output: standard output\n") !=
            std::string::npos,
        true);
}

}  // namespace
}  // namespace tonemak

namespace tonemak {
namespace {

// HELLO.mzt with the 16 Name bytes of its header replaced by `name`.
std::string withNameBytes(const TempDir& dir, const std::vector<std::uint8_t>& name) {
    std::vector<std::uint8_t> image = readFile(example("HELLO.mzt"));
    std::copy(name.begin(), name.end(), image.begin() + 1);
    testing::writeFile(dir.file("NAMED.mzt"), image);
    return "NAMED.mzt";
}

// A Name in the machine's lowercase codes, as real tapes carry them, and codes that are no
// character: shown as the machine shows them, never as raw control characters.
TEST(CliMzNames, InfoShowsTheNameInTheMachinesCharacters) {
    TempDir dir;
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* shown;
    } rows[] = {
        {"lowercase codes",
         {0x4D, 0xB7, 0xB7, 0xB0, 0xB8, 0xA1, 0xB0, 0x9C, 0x92, 0x9D, 0x20, 0xAB, 0x34, 0x0D, 0x20,
          0x20},
         "name: Moonlander v4\\r  \n"},
        {"a control code and a graphic",
         {0x57, 0xB7, 0xB7, 0xA9, 0xBD, 0x01, 0x85, 0x0D, 0x00, 0x20, 0x00, 0x20, 0x00, 0x20, 0x00,
          0x20},
         "name: Wooky\\x01\U0001CC3D\\r"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const CliRun run = cli("--info " + withNameBytes(dir, row.bytes), dir.path().string());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(row.shown), std::string::npos) << run.out;
        for (std::size_t i = 0; i < run.out.size(); ++i) {
            const auto byte = static_cast<unsigned char>(run.out[i]);
            EXPECT_TRUE(byte >= 0x20 || byte == '\n') << "control byte at " << i;
            // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
            if (byte == 0xC2 && i + 1 < run.out.size()) {
                EXPECT_GE(static_cast<unsigned char>(run.out[i + 1]), 0xA0u) << i;
            }
        }
    }
}

TEST(CliMzNames, MzNameStoresTheMachinesCodes) {
    TempDir dir;
    copyExample(dir, "HELLO.mzt");
    const CliRun run =
        cli("-q --mzt --mz-name 'Wooky II' -o OUT.mzt HELLO.mzt", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint8_t> image = readFile(dir.file("OUT.mzt"));
    ASSERT_GE(image.size(), 17u);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 1, image.begin() + 10),
              (std::vector<std::uint8_t>{0x57, 0xB7, 0xB7, 0xA9, 0xBD, 0x20, 0x49, 0x49, 0x0D}));
    // The signal carries the same codes: those that --name stores for the Windows-1252
    // characters of the same bytes, by the window's rule.
    ASSERT_EQ(cli("-q --mz-name 'Wooky II' -o mz.wav HELLO.mzt", dir.path().string()).status, 0);
    ASSERT_EQ(cli("-q --name 'W··©½ II' -o cp.wav HELLO.mzt", dir.path().string()).status, 0);
    EXPECT_EQ(readFile(dir.file("mz.wav")), readFile(dir.file("cp.wav")));
    const CliRun info = cli("--info OUT.mzt", dir.path().string());
    EXPECT_NE(info.out.find("\nname: Wooky II\\r"), std::string::npos) << info.out;
    // The umlauts and the pound have codes of their own too.
    ASSERT_EQ(cli("-q --mzt --mz-name 'Grüße £5' -o DE.mzt HELLO.mzt", dir.path().string()).status,
              0);
    const std::vector<std::uint8_t> de = readFile(dir.file("DE.mzt"));
    ASSERT_GE(de.size(), 17u);
    EXPECT_EQ(std::vector<std::uint8_t>(de.begin() + 1, de.begin() + 10),
              (std::vector<std::uint8_t>{0x47, 0x9D, 0xAD, 0xAE, 0x92, 0x20, 0xFB, 0x35, 0x0D}));
}

TEST(CliMzNames, ACharacterTheMachineLacksIsAUsageError) {
    TempDir dir;
    copyExample(dir, "HELLO.mzt");
    const struct {
        const char* args;
        const char* err;
    } rows[] = {
        {"--mz-name 'Café' HELLO.mzt", "--mz-name: the MZ character set has no \"é\" (U+00E9)\n"},
        {"--mz-name 'MZ€' HELLO.mzt", "--mz-name: the MZ character set has no \"€\" (U+20AC)\n"},
        {"--mz-name A --name B HELLO.mzt", "--name excludes --mz-name\n"},
        {"--mz-name A HELLO.mzt HELLO.mzt",
         "--mz-name edits one program's header, and 2 inputs were given\n"},
    };
    for (const auto& row : rows) {
        const CliRun run = cli(std::string("-q ") + row.args, dir.path().string());
        EXPECT_EQ(run.status, 2) << row.args;
        EXPECT_EQ(run.err, std::string(row.err) + "Run with --help for more information.\n")
            << row.args;
        EXPECT_FALSE(std::filesystem::exists(dir.file("HELLO.wav"))) << row.args;
    }
}

}  // namespace
}  // namespace tonemak
