/*
 * Reports a failed check on stderr, then aborts.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace tonemak::fuzz {

// Must never return: the header declares it [[noreturn]].
void checkFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

}  // namespace tonemak::fuzz
