#include "decoder/verify.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "decoder/decode_report.h"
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

// The first byte in which a program read back differs from the image written, or a length that
// differs; nothing when the bytes are the same.
std::string difference(const DecodedProgram& program, std::span<const std::uint8_t> image) {
    const std::size_t common = std::min(program.image.size(), image.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (program.image[i] != image[i]) {
            const bool header = i < 128;
            return "byte " + hex(static_cast<unsigned>(header ? i : i - 128), 4) +
                   (header ? " of the header" : " of the body") + " reads " +
                   hex(program.image[i], 2) + ", written " + hex(image[i], 2);
        }
    }
    if (program.image.size() != image.size()) {
        return "read back " + std::to_string(program.image.size()) + " bytes of the " +
               std::to_string(image.size()) + " written";
    }
    return {};
}

std::string compare(const RecordingReport& report, std::span<const std::uint8_t> image,
                    double delay) {
    const std::string how = readingName(delay);
    if (report.programs.empty())
        return "nothing read back" + how + ": " + report.progressText;
    const DecodedProgram& program = report.programs.front();
    if (std::string problem = difference(program, image); !problem.empty())
        return problem + how;
    for (const auto& [what, block] :
         {std::pair{"header", &program.header}, std::pair{"body", &program.body}}) {
        if (block->status > BlockStatus::Merged)
            return std::string("the ") + what + " " + blockStatusText(block->status) + how;
    }
    return {};
}

// Each program in turn; one that was not read whole is told by its summary.
std::string compareAll(const RecordingReport& report,
                       const std::vector<std::vector<std::uint8_t>>& images) {
    if (report.programs.size() != images.size()) {
        return "read back " + std::to_string(report.programs.size()) + " programs of the " +
               std::to_string(images.size()) + " written";
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        const DecodedProgram& program = report.programs[i];
        const std::string which = "program " + std::to_string(i + 1);
        if (!program.ok())
            return which + " " + programSummary(program);
        if (const std::string problem = difference(program, images[i]); !problem.empty())
            return which + ": " + problem;
    }
    return {};
}

// The recording read at each sampling instant in turn, the decoder's own when none are given,
// and the first problem `check` finds in what was read.
template <class Check>
std::string atEachInstant(const std::string& path, const std::vector<double>& sampleDelays,
                          Host* host, const Check& check) {
    std::vector<double> delays = sampleDelays;
    if (delays.empty())
        delays.push_back(0);
    for (double delay : delays) {
        const RecordingReport report = decodeRecordingFile(path, host, ReadTiming{delay});
        if (std::string problem = check(report, delay); !problem.empty())
            return problem;
    }
    return {};
}

}  // namespace

std::string verifyRecording(const std::string& path, std::span<const std::uint8_t> image,
                            const std::vector<double>& sampleDelays, Host* host) {
    return atEachInstant(
        path, sampleDelays, host,
        [&](const RecordingReport& report, double delay) { return compare(report, image, delay); });
}

std::string verifyRecordingPrograms(const std::string& path,
                                    const std::vector<std::vector<std::uint8_t>>& images,
                                    const std::vector<double>& sampleDelays, Host* host) {
    return atEachInstant(path, sampleDelays, host,
                         [&](const RecordingReport& report, double delay) {
                             const std::string problem = compareAll(report, images);
                             return problem.empty() ? problem : problem + readingName(delay);
                         });
}

}  // namespace tonemak
