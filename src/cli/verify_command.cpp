#include "cli/verify_command.h"

#include <sys/stat.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "cli/info_printer.h"
#include "cli/machine_notes.h"
#include "common/error.h"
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

std::vector<double> sampleDelays(const Options& options) {
    std::vector<double> delays;
    if (const Machine* machine = findMachine(options.machine))
        delays.assign(machine->sampleDelaysUs.begin(), machine->sampleDelaysUs.end());
    return delays;
}

}  // namespace

int verifyJoinedTape(const Options& options, const std::vector<std::vector<std::uint8_t>>& images,
                     const OutputTarget& target) {
    const std::string problem =
        verifyRecordingPrograms(target.path, images, sampleDelays(options), nullptr);
    if (!problem.empty()) {
        std::fprintf(stderr, "tonemak-cli: verify: %s: %s\n", target.path.c_str(), problem.c_str());
        return 1;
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
