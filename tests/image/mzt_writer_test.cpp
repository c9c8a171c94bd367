/*
 * Checks the tape image written out as a file: the header fields are stored into the image first,
 * then its first ImageLength bytes go to the output path. The tests compare the resulting bytes,
 * and for each failure what remains: an untouched file and state, or a partly filled sink.
 */
#include "image/mzt_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace tonemak {
namespace {

using tonemak::testing::hexBytes;
using tonemak::testing::readFile;
using tonemak::testing::TempDir;
using tonemak::testing::writeFile;

TEST(MztWriter, WritesExactlyImageLengthBytes) {
    TempDir dir;
    TapeState state;
    state.BasePath = dir.file("PROG");
    // Bytes 200 to 299 are filled as well, so a writer that ignored ImageLength would have more to
    // write.
    for (std::int64_t i = 0; i < 300; ++i) state.image.set(i, static_cast<std::uint8_t>(i));
    state.ImageLength = 200;
    // Replacing this file must also shorten it, or 1000 bytes would remain.
    writeFile(mztOutputPath(state), std::string(1000, 'x'));  // a longer file of the same name
    HeaderFields f{"01", "GAME", "0048", "1200", "1200"};
    writeMztFile(state, f, mztOutputPath(state));
    const auto bytes = readFile(dir.file("PROG.mzt"));
    ASSERT_EQ(bytes.size(), 200u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 1, bytes.begin() + 17),
              hexBytes("47 41 4D 45 0D 00 20 00 20 00 20 00 20 00 20 00"));
    EXPECT_EQ(bytes[17], 17);  // byte 17 and everything from 24 on come back unchanged
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 18, bytes.begin() + 24),
              hexBytes("48 00 00 12 00 12"));
    // Below 200 the index still fits in a byte, so the fill value equals the index without
    // wrapping.
    for (std::size_t i = 24; i < 200; ++i) ASSERT_EQ(bytes[i], i);
}

TEST(MztWriter, SmallAndEmptyImages) {
    TempDir dir;
    TapeState state;
    state.BasePath = dir.file("A");
    state.ImageLength = 10;
    writeMztFile(state, HeaderFields{}, mztOutputPath(state));
    // The file stops after ten bytes, in the middle of the name padding: type 00, the 0D that ends
    // an empty name, then 00 20 pairs.
    EXPECT_EQ(readFile(dir.file("A.mzt")), hexBytes("00 0D 00 20 00 20 00 20 00 20"));
    state.ImageLength = 0;
    writeMztFile(state, HeaderFields{}, mztOutputPath(state));
    EXPECT_TRUE(readFile(dir.file("A.mzt")).empty());
}

TEST(MztWriter, EmptyBasePathWritesDotMztInTheCurrentFolder) {
    TapeState state;
    EXPECT_EQ(mztOutputPath(state), ".mzt");
}

TEST(MztWriter, TypeOverflowTouchesNoFile) {
    TempDir dir;
    TapeState state;
    state.BasePath = dir.file("KEEP");
    state.ImageLength = 128;
    writeFile(dir.file("KEEP.mzt"), std::string("old contents"));
    const TapeState before = state;
    EXPECT_TONEMAK_ERROR(
        writeMztFile(state, HeaderFields{"100", "", "", "", ""}, mztOutputPath(state)), 6,
        "Overflow");
    // The type is converted before any field is stored and before the file is opened.
    EXPECT_EQ(state, before);
    EXPECT_EQ(readFile(dir.file("KEEP.mzt")).size(), 12u);
}

TEST(MztWriter, ImageLengthBeyondTheImageWritesTheImageThenFails) {
    MemorySink sink;
    TapeState state;
    state.ImageLength = 70000;
    // This is the last index. The length of 70000 makes the writer go on to index 64565, which
    // raises error 9 after 64565 bytes are already in the sink.
    state.image.set(64564, 0xEE);
    EXPECT_TONEMAK_ERROR(writeMzt(state, sink), 9, "Subscript out of range");
    ASSERT_EQ(sink.bytes().size(), 64565u);
    EXPECT_EQ(sink.bytes().back(), 0xEE);
}

TEST(MztWriter, OutputFailures) {
    TempDir dir;
    TapeState state;
    state.ImageLength = 128;
    EXPECT_TONEMAK_ERROR(writeMztFile(state, HeaderFields{}, dir.file("missing/x.mzt")), 76,
                         "missing/x.mzt");
    if (::access("/dev/full", W_OK) == 0) {
        // This device opens normally but refuses every write as a full disk would, which reaches
        // the error path after a successful open.
        EXPECT_TONEMAK_ERROR(writeMztFile(state, HeaderFields{}, "/dev/full"), 61, "/dev/full");
    }
}

}  // namespace
}  // namespace tonemak
