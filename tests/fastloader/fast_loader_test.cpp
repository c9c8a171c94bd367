// Which programs the fast loader takes, where it goes, its bytes there and the figures of its
// signal.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fastloader/fast_loader.h"
#include "fastloader/loader_image.h"
#include "fastloader/turbo_signal.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

TapeState imageOf(std::uint8_t type, std::uint16_t loadAdr, std::uint16_t size,
                  std::int32_t bodyLoaded) {
    TapeState state;
    state.image.set(0, type);
    state.image.set(18, static_cast<std::uint8_t>(size & 0xFF));
    state.image.set(19, static_cast<std::uint8_t>(size >> 8));
    state.image.set(20, static_cast<std::uint8_t>(loadAdr & 0xFF));
    state.image.set(21, static_cast<std::uint8_t>(loadAdr >> 8));
    state.image.set(22, static_cast<std::uint8_t>((loadAdr + 1) & 0xFF));
    state.image.set(23, static_cast<std::uint8_t>((loadAdr + 1) >> 8));
    for (std::int32_t i = 0; i < bodyLoaded; ++i)
        state.image.set(128 + i, static_cast<std::uint8_t>(i * 7));
    state.ImageLength = 128 + bodyLoaded;
    return state;
}

TEST(TurboProgram, TakesTheHeaderAndTheBody) {
    const TurboProgram program = turboProgram(imageOf(0x01, 0x1200, 5, 9));
    EXPECT_EQ(program.loadAdr, 0x1200);
    EXPECT_EQ(program.execAdr, 0x1201);
    EXPECT_EQ(program.body, (std::vector<std::uint8_t>{0, 7, 14, 21, 28}));
    EXPECT_EQ(program.writtenEnd(), 0x1207u);
}

struct Refusal {
    const char* name;
    std::uint8_t type;
    std::uint16_t loadAdr;
    std::uint16_t size;
    const char* fragment;
};

const Refusal kRefusals[] = {
    {"Basic", 0x02, 0x1200, 16, "type 01) only; this one is type 02"},
    {"BelowTheMonitorArea", 0x01, 0x11FF, 16, "this program loads at 11FFh"},
    {"FillsTheMemory", 0x01, 0x1200, 0xBD00, "no room for the fast loader"},
    {"SizeBeyondTheBody", 0x01, 0x1200, 0xFFFF, "more than the"},
};

class TurboProgramRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(TurboProgramRefuses, WithTheReason) {
    const Refusal& r = GetParam();
    const std::int32_t loaded = r.size == 0xFFFF ? 100 : r.size;
    EXPECT_TONEMAK_ERROR(turboProgram(imageOf(r.type, r.loadAdr, r.size, loaded)), 380, r.fragment);
}

INSTANTIATE_TEST_SUITE_P(Cases, TurboProgramRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(PlaceLoader, GoesAsHighAsItCanBelowVideoRam) {
    TurboProgram program;
    program.loadAdr = 0x1200;
    program.body.resize(47'616);  // up to CBFFh, its last check bytes at CC00h and CC01h
    const LoaderPlacement placement = placeLoader(program);
    EXPECT_EQ(placement.table, 0xCF00);
    EXPECT_EQ(placement.code, 0xCF00 - loaderFootprint());
    EXPECT_GE(placement.code, 0xCC02);
}

TEST(PlaceLoader, KeepsClearOfAProgramHighInMemory) {
    TurboProgram program;
    program.loadAdr = 0xC000;
    program.body.resize(0x0FFE);  // to CFFDh, check bytes to CFFFh
    const LoaderPlacement placement = placeLoader(program);
    EXPECT_EQ(placement.table, 0xBF00);
    EXPECT_EQ(placement.code, 0xBF00 - loaderFootprint());
}

TEST(PlaceLoader, UsesTheRoomBelowTheProgram) {
    TurboProgram program;
    program.loadAdr = 0x1600;
    program.body.resize(0xCFFE - 0x1600);  // to CFFDh
    const LoaderPlacement placement = placeLoader(program);
    EXPECT_EQ(placement.table, 0x1500);
    EXPECT_EQ(placement.code, 0x1500 - loaderFootprint());
}

// The loader moved to an address is what the assembler makes at that origin, but for the
// bytes written for the machine: the monitor's address and the table's page.
TEST(LoaderCode, IsTheAssemblyAtItsPlace) {
    const LoaderPlacement placement{0x9A37, 0x4400};
    const std::vector<std::uint8_t> code = loaderCode(placement, *findMachine("mz80k"));
    testing::TempDir dir;
    const std::string bin = dir.file("at.bin");
    const std::string command = std::string(TONEMAK_PASMO) +
                                " -E BASE=" + std::to_string(placement.code) + " " +
                                TONEMAK_LOADER_ASM + " " + bin + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(bin, std::ios::binary);
    std::vector<std::uint8_t> assembled{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
    const LoaderImage& image = loaderImage();
    ASSERT_EQ(assembled.size(), code.size());
    assembled[image.monitorReturn] = 0x82;  // the MZ-80K's command loop
    assembled[image.monitorReturn + 1u] = 0x00;
    for (std::uint16_t at : image.tablePage) assembled[at] = 0x44;
    EXPECT_EQ(code, assembled);
}

TEST(LoaderCode, IsKnownWhereverItGoes) {
    const std::vector<std::uint8_t> low = loaderCode({0x1234, 0x1500}, *findMachine("mz80k"));
    const std::vector<std::uint8_t> high = loaderCode({0xCC94, 0xCF00}, *findMachine("mz700"));
    EXPECT_NE(low, high);
    EXPECT_TRUE(isLoaderCode(low));
    EXPECT_TRUE(isLoaderCode(high));
    std::vector<std::uint8_t> changed = high;
    changed[4] ^= 1;  // an instruction's byte, which no placement moves
    EXPECT_FALSE(isLoaderCode(changed));
    EXPECT_FALSE(isLoaderCode(std::span(high).first(high.size() - 1)));
}

TEST(TurboTiming, LengthsForEachRate) {
    const TurboTiming fast = turboTiming(44'100);
    EXPECT_EQ(fast.highSamples, 3);
    EXPECT_EQ(fast.cycleSamples, (std::array<int, 4>{7, 9, 11, 13}));
    const TurboTiming slow = turboTiming(22'050);
    EXPECT_EQ(slow.highSamples, 2);
    EXPECT_EQ(slow.cycleSamples, (std::array<int, 4>{5, 6, 7, 8}));
    EXPECT_EQ(turboTiming(44'100, MachineFamily::Mz80K).cycleSamples,
              (std::array<int, 4>{7, 10, 13, 16}));
    EXPECT_EQ(turboTiming(22'050, MachineFamily::Mz80K).cycleSamples,
              (std::array<int, 4>{4, 6, 8, 10}));
    EXPECT_TONEMAK_ERROR(turboTiming(48'000), 380, "not 48000");
}

TEST(TurboSymbols, LayOutLeaderCalibrationAndBlocks) {
    TurboProgram program;
    program.loadAdr = 0x1234;
    program.execAdr = 0x5678;
    program.body = {0x1B, 0xE4};
    const std::vector<std::uint8_t> symbols = turboSymbols(program);
    // leader, calibration, header block (7 + 8 x 4), program block (7 + 4 x 4), tail
    ASSERT_EQ(symbols.size(), 5'000u + 192 + 39 + 23 + 6);
    EXPECT_EQ(symbols[4'999], 0);
    EXPECT_EQ(symbols[5'000], 3);
    EXPECT_EQ(symbols[5'191], 3);
    const std::size_t header = 5'192;
    EXPECT_EQ(std::vector<std::uint8_t>(symbols.begin() + header, symbols.begin() + header + 11),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 3, 0, 3, 1, 0}));  // 34h
    // the header's sum: 34 + 12 + 02 + 00 + 78 + 56 = 0116h
    EXPECT_EQ(
        std::vector<std::uint8_t>(symbols.begin() + header + 31, symbols.begin() + header + 39),
        (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 1, 1, 2}));
    const std::size_t block = header + 39;
    EXPECT_EQ(std::vector<std::uint8_t>(symbols.begin() + block + 7, symbols.end()),
              (std::vector<std::uint8_t>{0, 1, 2, 3, 3, 2, 1, 0,  // 1Bh, E4h
                                         0, 0, 0, 0, 3, 3, 3, 3,  // their sum, 00FFh
                                         0, 0, 0, 0, 0, 0}));     // the tail
}

TEST(TurboSamples, EveryCycleHighThenLow) {
    const TurboTiming timing = turboTiming(44'100);
    const std::vector<std::uint8_t> samples = turboSamples({0, 3}, timing);
    ASSERT_EQ(samples.size(), 4'410u + 7 + 13 + 11'025);
    EXPECT_EQ(samples[4'409], 128);
    EXPECT_EQ(std::vector<std::uint8_t>(samples.begin() + 4'410, samples.begin() + 4'430),
              (std::vector<std::uint8_t>{255, 255, 255, 1, 1, 1, 1, 255, 255, 255,
                                         1,   1,   1,   1, 1, 1, 1, 1,   1,   1}));
    EXPECT_EQ(samples[4'430], 128);
}

}  // namespace
}  // namespace tonemak
