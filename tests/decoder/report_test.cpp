#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "decoder/decode_report.h"

namespace tonemak {
namespace {

DecodedProgram programNamed(const std::vector<std::uint8_t>& name) {
    DecodedProgram program;
    program.image.assign(128 + 4, 0);
    program.image[0] = 0x01;
    for (std::size_t i = 0; i < name.size(); ++i) program.image[1 + i] = name[i];
    program.image[1 + name.size()] = 0x0D;
    program.image[18] = 0x04;
    program.header.status = BlockStatus::Clean;
    program.body.status = BlockStatus::Clean;
    program.baudRate = 1200;
    return program;
}

struct NameRow {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* text;
};

void PrintTo(const NameRow& row, std::ostream* out) {
    *out << row.name;
}

class DecodedName : public ::testing::TestWithParam<NameRow> {};

// No byte of a name reaches a terminal as a control it would obey.
TEST_P(DecodedName, WritesControlsOut) {
    const NameRow& row = GetParam();
    const DecodedProgram program = programNamed(row.bytes);
    EXPECT_EQ(decodedName(program), row.text);
    EXPECT_EQ(programSummary(program),
              std::string(row.text) + " (1200 baud): header clean, body clean");
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DecodedName,
    ::testing::Values(NameRow{"Plain", {'G', 'A', 'M', 'E'}, "GAME"},
                      NameRow{"C0", {'A', 0x1B, '[', '2', 'J'}, "A\\x1B[2J"},
                      NameRow{"Cursor", {0x11, 0x16, 0x7F}, "\\x11\\x16\U0001F8B3"},
                      NameRow{"SixteenBytesNoReturn",
                              {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N',
                               'O', 'P'},
                              "ABCDEFGHIJKLMNOP"}),
    [](const auto& row) { return std::string(row.param.name); });

struct SizeRow {
    const char* name;
    unsigned size;
    BlockStatus header;
    const char* warning;
};

void PrintTo(const SizeRow& row, std::ostream* out) {
    *out << row.name;
}

class OversizeWarning : public ::testing::TestWithParam<SizeRow> {};

// The largest body an image holds is 64,437 bytes; the tape can carry up to FFFF.
TEST_P(OversizeWarning, OnlyBeyondWhatTheImageHolds) {
    const SizeRow& row = GetParam();
    DecodedProgram program = programNamed({'B', 'I', 'G'});
    program.header.status = row.header;
    program.image[18] = static_cast<std::uint8_t>(row.size);
    program.image[19] = static_cast<std::uint8_t>(row.size >> 8);
    program.image.resize(128 + row.size);
    EXPECT_EQ(oversizeWarning(program), row.warning);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, OversizeWarning,
    ::testing::Values(
        SizeRow{"Small", 0x0004, BlockStatus::Clean, ""},
        SizeRow{"TheMostAnImageHolds", 64'437, BlockStatus::Clean, ""},
        SizeRow{"OneMore", 64'438, BlockStatus::Clean,
                "the header's Size FBB6 is more than the 64437 body bytes a Tonemak tape image "
                "holds: the 64566 bytes the tape carried are kept, but Tonemak loads only the "
                "first 64565 of them, and cannot write them to a tape"},
        SizeRow{"FFFF", 0xFFFF, BlockStatus::FromCopy,
                "the header's Size FFFF is more than the 64437 body bytes a Tonemak tape image "
                "holds: the 65663 bytes the tape carried are kept, but Tonemak loads only the "
                "first 64565 of them, and cannot write them to a tape"},
        SizeRow{"HeaderFailed", 0xFFFF, BlockStatus::Failed, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Whatever the byte, what reaches the terminal holds no C0 or C1 control.
TEST(DecodedNameEveryByte, HoldsNoControlATerminalObeys) {
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == 0x0D)
            continue;
        const std::string name = decodedName(programNamed({static_cast<std::uint8_t>(byte), 'A'}));
        for (char32_t cp : decodeUtf8(name)) {
            EXPECT_FALSE(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F))
                << "byte " << byte << " gives " << name;
        }
        EXPECT_TRUE(name.ends_with("A")) << byte;
    }
}

}  // namespace
}  // namespace tonemak
