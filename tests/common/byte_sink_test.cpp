#include "common/byte_sink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/error.h"
#include "support/file_sink.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using tonemak::testing::readFile;
using tonemak::testing::TempDir;
using tonemak::testing::writeFile;

// Counts the runs a writer hands over, to show that single-byte puts are buffered.
class CountingSink : public MemorySink {
  public:
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        ++calls;
        MemorySink::writeAt(offset, bytes);
    }
    int calls = 0;
};

TEST(PositionedWriter, BuffersSequentialPutsAndHonoursRewrites) {
    CountingSink sink;
    {
        PositionedWriter out(sink, 16);
        for (int p = 1; p <= 40; ++p) out.put(p, static_cast<std::uint8_t>(p));
        out.put(3, 0xAA);   // behind the current run: flushed, then written in place
        out.put(41, 0xBB);  // not after the last put: another run
        out.flush();
    }
    ASSERT_EQ(sink.bytes().size(), 41u);
    EXPECT_EQ(sink.bytes()[0], 1);
    EXPECT_EQ(sink.bytes()[2], 0xAA);
    EXPECT_EQ(sink.bytes()[39], 40);
    EXPECT_EQ(sink.bytes()[40], 0xBB);
    EXPECT_LE(sink.calls, 6);
}

TEST(PositionedWriter, ARunOfBytesIsPutAsTheBytesOneByOne) {
    // Runs that fit, that fill the buffer to the byte, that cross its end, that are empty, and
    // that start away from the end of the run so far (behind it, inside it, past it).
    const struct {
        std::int64_t position;
        std::size_t length;
    } puts[] = {{1, 5}, {6, 11}, {17, 0}, {17, 20}, {37, 16}, {10, 4}, {60, 3}, {12, 40}};
    MemorySink single;
    MemorySink bulk;
    {
        PositionedWriter one(single, 16);
        PositionedWriter many(bulk, 16);
        std::uint8_t next = 1;
        for (const auto& run : puts) {
            std::vector<std::uint8_t> bytes(run.length);
            for (std::uint8_t& byte : bytes) byte = next++;
            for (std::size_t i = 0; i < bytes.size(); ++i)
                one.put(run.position + static_cast<std::int64_t>(i), bytes[i]);
            many.put(run.position, bytes);
        }
        one.flush();
        many.flush();
    }
    EXPECT_EQ(bulk.bytes().size(), 62u);
    EXPECT_EQ(bulk.bytes(), single.bytes());
}

// Refuses every write.
class FailingSink : public ByteSink {
  public:
    void writeAt(std::uint64_t, std::span<const std::uint8_t>) override {
        throw Error(ErrorCode::DiskFull, "short write", "x.wav");
    }
};

TEST(PositionedWriter, BytesTheSinkRefusedAreNotOfferedAgain) {
    FailingSink failing;
    PositionedWriter out(failing, 8);
    const std::uint8_t bytes[] = {1, 2, 3};
    out.put(1, bytes);
    EXPECT_TONEMAK_ERROR(out.flush(), 61, "x.wav");
    out.flush();  // nothing left to hand over
}

TEST(FileSink, EmptiesAnExistingFileFirst) {
    TempDir dir;
    const std::string path = dir.file("out.bin");
    writeFile(path, std::string(100, 'x'));
    FileSink file(path);
    EXPECT_TRUE(readFile(path).empty());
    const std::uint8_t bytes[] = {1, 2, 3};
    file.writeAt(0, bytes);
    file.writeAt(1, std::span(bytes, 1));
    file.close();
    EXPECT_EQ(readFile(path), (std::vector<std::uint8_t>{1, 1, 3}));
}

TEST(FileSink, OpenFailuresAreMappedWithThePath) {
    TempDir dir;
    EXPECT_TONEMAK_ERROR(FileSink(dir.file("no/such/folder/x.wav")), 76, "no/such/folder/x.wav");
    EXPECT_TONEMAK_ERROR(FileSink(dir.path().string()), 75, dir.path().string());
    if (::geteuid() != 0) {
        const std::string readOnly = dir.file("ro.wav");
        writeFile(readOnly, std::string("keep"));
        ::chmod(readOnly.c_str(), 0444);
        EXPECT_TONEMAK_ERROR(FileSink{readOnly}, 70, "ro.wav");
        EXPECT_EQ(readFile(readOnly).size(), 4u);
    }
}

TEST(FileSink, AFullDiskIsAnErrorNotASuccess) {
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    FileSink full("/dev/full");
    const std::vector<std::uint8_t> bytes(10, 0x80);
    EXPECT_TONEMAK_ERROR(full.writeAt(0, bytes), 61, "/dev/full");
}

}  // namespace
}  // namespace tonemak
