#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Helpers shared by the fuzz targets. A failed check aborts, which libFuzzer reports as a crash
// and keeps the input that caused it.

#define TONEMAK_FUZZ_CHECK(condition)                                     \
    do {                                                                  \
        if (!(condition))                                                 \
            ::tonemak::fuzz::checkFailed(#condition, __FILE__, __LINE__); \
    } while (false)

namespace tonemak::fuzz {

[[noreturn]] void checkFailed(const char* condition, const char* file, int line);

// A path named `name` in a folder of this process's own under the temporary folder, removed
// when the process ends.
std::string scratchPath(const std::string& name);

// Replaces the file at `path` with `size` bytes from `data`.
void writeWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace tonemak::fuzz
