#include "cli/report.h"

#include <cmath>
#include <cstdio>

#include "common/error.h"

namespace tonemak {

void reportFailure(std::exception_ptr failure) {
    try {
        const Error e = errorFromException(failure);
        std::fprintf(stderr, "tonemak-cli: error %d: %s\n", e.number(), e.what());
    } catch (...) {
        // No memory left to describe the failure.
        std::fputs("tonemak-cli: error 7: Out of memory\n", stderr);
    }
}

std::string tapeTimeText(std::int64_t samples, double sampleRate) {
    const auto seconds =
        static_cast<long long>(std::llround(static_cast<double>(samples) / sampleRate));
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    std::string text = std::to_string(seconds / 60) + " min";
    if (seconds % 60 != 0)
        text += " " + std::to_string(seconds % 60) + " s";
    return text;
}

void reportWritten(bool quiet, const OutputTarget& output, const std::string& what) {
    if (quiet)
        return;
    const std::string name = output.toStandardOutput ? "the standard output" : output.path;
    std::fprintf(stderr, "wrote %s: %s\n", name.c_str(), what.c_str());
}

}  // namespace tonemak
