#pragma once

// Helpers shared by the fuzz targets. A failed check aborts, which libFuzzer reports as a crash
// and keeps the input that caused it.

#define TONEMAK_FUZZ_CHECK(condition)                                     \
    do {                                                                  \
        if (!(condition))                                                 \
            ::tonemak::fuzz::checkFailed(#condition, __FILE__, __LINE__); \
    } while (false)

namespace tonemak::fuzz {

[[noreturn]] void checkFailed(const char* condition, const char* file, int line);

}  // namespace tonemak::fuzz
