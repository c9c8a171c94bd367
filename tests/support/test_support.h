#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/error.h"

// Expects `statement` to throw tonemak::Error with the given number, and, when `fragment` is
// not empty, a what() that contains it.
#define EXPECT_TONEMAK_ERROR(statement, expectedNumber, expectedFragment)                  \
    do {                                                                                   \
        try {                                                                              \
            statement;                                                                     \
            ADD_FAILURE() << "expected error " << (expectedNumber) << " from " #statement; \
        } catch (const tonemak::Error& e) {                                                \
            EXPECT_EQ(e.number(), (expectedNumber)) << e.what();                           \
            EXPECT_NE(std::string(e.what()).find(expectedFragment), std::string::npos)     \
                << e.what();                                                               \
        }                                                                                  \
    } while (false)

namespace tonemak::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeFile(const std::string& path, const std::string& text);

// The names in a folder, sorted: what an output leaves behind, temporary files included.
std::vector<std::string> entriesOf(const std::string& folder);

// Bytes from a text of hexadecimal pairs, blanks ignored: "47 41 4D" gives {0x47, 0x41, 0x4D}.
std::vector<std::uint8_t> hexBytes(const std::string& pairs);

}  // namespace tonemak::testing
