#include "common/vector_state.h"

namespace tonemak {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

namespace {

__attribute__((target("avx"))) void zeroUpper() {
    __builtin_ia32_vzeroupper();
}

// The instruction exists only with AVX, and only there can the state be left in use.
const bool kHasAvx = [] {
    __builtin_cpu_init();  // the probe may run before the library's own initialisation
    return __builtin_cpu_supports("avx") != 0;
}();

}  // namespace

void clearUpperVectorState() {
    if (kHasAvx)
        zeroUpper();
}

#else

void clearUpperVectorState() {}

#endif

}  // namespace tonemak
