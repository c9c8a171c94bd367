#include "loaders/file_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tonemak {
namespace {

using testing::TempDir;
using testing::writeFile;

// Records what the reader reported when it refused a file.
struct Refusal {
    bool called = false;
    std::optional<std::int64_t> length;

    TooLongError error() {
        return [this](std::optional<std::int64_t> l) {
            called = true;
            length = l;
            return Error(ErrorCode::OutOfMemory, "too long", "the file");
        };
    }
};

TEST(ReadFileUpTo, AFileWithinTheLimitIsReadWhole) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
    writeFile(dir.file("five"), bytes);
    for (std::size_t limit : {5u, 6u, 1000u}) {
        Refusal refusal;
        EXPECT_EQ(readFileUpTo(dir.file("five"), limit, refusal.error()), bytes) << limit;
        EXPECT_FALSE(refusal.called);
    }
}

TEST(ReadFileUpTo, AFileBeyondTheLimitIsRefusedWithItsLength) {
    TempDir dir;
    writeFile(dir.file("five"), std::vector<std::uint8_t>{1, 2, 3, 4, 5});
    Refusal refusal;
    EXPECT_TONEMAK_ERROR(readFileUpTo(dir.file("five"), 4, refusal.error()), 7, "too long");
    EXPECT_TRUE(refusal.called);
    EXPECT_EQ(refusal.length, std::optional<std::int64_t>(5));
}

// The kernel's own files are regular files whose length reads 0 and whose contents appear only as
// they are read: the real case of a file that holds more than its length said at the open.
TEST(ReadFileUpTo, AFileThatGrowsWhileReadStopsAtTheLimit) {
    const std::string grows = "/proc/self/maps";
    Refusal whole;
    const std::vector<std::uint8_t> all = readFileUpTo(grows, std::size_t{1} << 24, whole.error());
    ASSERT_FALSE(whole.called);
    ASSERT_GT(all.size(), 100u) << "the kernel gave too little to show a file growing";

    Refusal refusal;
    EXPECT_TONEMAK_ERROR(readFileUpTo(grows, 100, refusal.error()), 7, "too long");
    EXPECT_TRUE(refusal.called);
    EXPECT_EQ(refusal.length, std::nullopt);
}

}  // namespace
}  // namespace tonemak
