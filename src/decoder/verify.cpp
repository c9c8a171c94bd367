#include "decoder/verify.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "decoder/recording.h"

namespace tonemak {

namespace {

std::string hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

std::string readingName(double delay) {
    if (delay <= 0)
        return "";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " (sampled %.0f us after each rising edge)", delay);
    return buffer;
}

std::string compare(const RecordingReport& report, std::span<const std::uint8_t> image,
                    double delay) {
    const std::string how = readingName(delay);
    if (report.programs.empty())
        return "nothing read back" + how + ": " + report.progressText;
    const DecodedProgram& program = report.programs.front();
    const std::size_t common = std::min(program.image.size(), image.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (program.image[i] != image[i]) {
            const bool header = i < 128;
            return "byte " + hex(static_cast<unsigned>(header ? i : i - 128), 4) +
                   (header ? " of the header" : " of the body") + " reads " +
                   hex(program.image[i], 2) + ", written " + hex(image[i], 2) + how;
        }
    }
    if (program.image.size() != image.size()) {
        return "read back " + std::to_string(program.image.size()) + " bytes of the " +
               std::to_string(image.size()) + " written" + how;
    }
    for (const auto& [what, block] :
         {std::pair{"header", &program.header}, std::pair{"body", &program.body}}) {
        if (block->status > BlockStatus::Merged)
            return std::string("the ") + what + " " + blockStatusText(block->status) + how;
    }
    return {};
}

}  // namespace

std::string verifyRecording(const std::string& path, std::span<const std::uint8_t> image,
                            const std::vector<double>& sampleDelays, Host* host) {
    std::vector<double> delays = sampleDelays;
    if (delays.empty())
        delays.push_back(0);
    for (double delay : delays) {
        const RecordingReport report = decodeRecordingFile(path, host, ReadTiming{delay});
        if (std::string problem = compare(report, image, delay); !problem.empty())
            return problem;
    }
    return {};
}

}  // namespace tonemak
