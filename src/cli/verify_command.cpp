#include "cli/verify_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "cli/info_printer.h"
#include "cli/machine_notes.h"
#include "common/error.h"
#include "common/numeric.h"
#include "decoder/recording.h"
#include "decoder/verify.h"
#include "machines/machines.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {

void requireVerifiableOutput(const OutputTarget& target) {
    if (target.toStandardOutput) {
        throw Error(ErrorCode::InvalidPropertyValue,
                    "--verify reads the file back, and the standard output cannot be read");
    }
    // A device or a pipe gives back nothing of what went into it; reading it would report the
    // signal as no sound file, or wait for a writer.
    if (struct stat info{}; ::stat(target.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
                            !S_ISDIR(info.st_mode)) {
        throw Error(ErrorCode::InvalidPropertyValue,
                    "--verify reads the file back, and " + target.path + " is no regular file");
    }
}

namespace {

std::string hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

// What program `number` of a joined tape read back as, against what was written; nothing when
// it is the same.
std::string comparison(std::size_t number, const DecodedProgram& program,
                       const std::vector<std::uint8_t>& written) {
    const std::string which = "program " + std::to_string(number);
    if (!program.ok())
        return which + " " + programSummary(program);
    const std::size_t common = std::min(program.image.size(), written.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (program.image[i] != written[i]) {
            const bool header = i < 128;
            return which + ": byte " + hex(static_cast<unsigned>(header ? i : i - 128), 4) +
                   (header ? " of the header" : " of the body") + " reads " +
                   hex(program.image[i], 2) + ", written " + hex(written[i], 2);
        }
    }
    if (program.image.size() != written.size())
        return which + ": read back " + std::to_string(program.image.size()) + " bytes of the " +
               std::to_string(written.size()) + " written";
    return {};
}

std::vector<double> sampleDelays(const Options& options) {
    std::vector<double> delays;
    if (const Machine* machine = findMachine(options.machine))
        delays.assign(machine->sampleDelaysUs.begin(), machine->sampleDelaysUs.end());
    return delays;
}

}  // namespace

int verifyJoinedTape(const Options& options, const std::vector<std::vector<std::uint8_t>>& images,
                     const OutputTarget& target) {
    std::vector<double> delays = sampleDelays(options);
    if (delays.empty())
        delays.push_back(0);
    for (const double delay : delays) {
        const RecordingReport report = decodeRecordingFile(target.path, nullptr, ReadTiming{delay});
        std::string problem;
        if (report.programs.size() != images.size()) {
            problem = "read back " + std::to_string(report.programs.size()) + " programs of the " +
                      std::to_string(images.size()) + " written";
        }
        for (std::size_t i = 0; problem.empty() && i < images.size(); ++i)
            problem = comparison(i + 1, report.programs[i], images[i]);
        if (!problem.empty()) {
            if (delay > 0)
                problem += " (sampled " + formatFixed(delay, 0) + " us after each rising edge)";
            std::fprintf(stderr, "tonemak-cli: verify: %s: %s\n", target.path.c_str(),
                         problem.c_str());
            return 1;
        }
    }
    const std::string what = images.size() == 1 ? "its header and body"
                                                : "the headers and bodies of its " +
                                                      std::to_string(images.size()) + " programs";
    std::printf("verified: %s gives back %s, read %s\n", target.path.c_str(), what.c_str(),
                verifyReading(options).c_str());
    flushStandardOutput();
    return 0;
}

int verifyWrittenSignal(const Options& options, const TapeState& state,
                        const OutputTarget& target) {
    const std::int64_t body = bodyBlockLength(state);
    const auto& bytes = state.image.bytes();
    const std::span<const std::uint8_t> image(bytes.data(), static_cast<std::size_t>(128 + body));
    const std::vector<double> delays = sampleDelays(options);
    const std::string problem = verifyRecording(target.path, image, delays, nullptr);
    if (!problem.empty()) {
        std::fprintf(stderr, "tonemak-cli: verify: %s: %s\n", target.path.c_str(), problem.c_str());
        return 1;
    }
    std::printf("verified: %s gives back its header and body, read %s\n", target.path.c_str(),
                verifyReading(options).c_str());
    flushStandardOutput();
    return 0;
}

}  // namespace tonemak
