#include "cli/recording_command.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/info_printer.h"
#include "common/error.h"
#include "common/output_file.h"
#include "common/text.h"
#include "decoder/recording.h"
#include "loaders/input_kinds.h"

namespace tonemak {
namespace {

// Where the programs of a recording go: GAME.mzt for one, GAME-1.mzt, GAME-2.mzt, ... for
// several in tape order (a program that could not be read keeps its number, so that the names
// stay put when it is recorded again); -o names the one, or gives its name less ".mzt" to the
// several.
std::vector<OutputTarget> programTargets(const Options& options, std::size_t count) {
    if (toStandardOutput(options)) {
        if (count > 1)
            throw Error(ErrorCode::InvalidPropertyValue,
                        std::to_string(count) + " programs cannot all go to the standard output");
        return {OutputTarget::standardOutput()};
    }
    std::string base = withoutKindExtension(options.input);
    if (!options.output.empty()) {
        if (count == 1)
            return {OutputTarget(options.output)};
        base = options.output;
        if (asciiLower(base).ends_with(".mzt"))
            base.resize(base.size() - 4);
    }
    if (count == 1)
        return {OutputTarget(base + ".mzt")};
    std::vector<OutputTarget> targets;
    for (std::size_t i = 1; i <= count; ++i)
        targets.emplace_back(base + "-" + std::to_string(i) + ".mzt");
    return targets;
}

}  // namespace

int decodeRecordingInput(const Options& options, CliHost& host) {
    const RecordingReport report = decodeRecordingFile(options.input, &host);
    host.endLine();
    if (options.info) {
        printRecordingReport(options.input, report);
        return 0;
    }
    requireReadableProgram(report, options.input);
    const std::vector<OutputTarget> targets = programTargets(options, report.programs.size());
    const std::optional<FileIdentity> input = identityOf(options.input);
    int status = 0;
    for (std::size_t i = 0; i < report.programs.size(); ++i) {
        const DecodedProgram& program = report.programs[i];
        if (!program.ok()) {
            status = 1;
            std::fprintf(stderr, "tonemak-cli: program %zu of %s could not be read: %s", i + 1,
                         options.input.c_str(), programReport(program).c_str());
            continue;
        }
        const std::vector<std::uint8_t>& image = program.image;
        writeOutputFile(targets[i], input, [&image](ByteSink& sink) { sink.writeAt(0, image); });
        if (!options.quiet && !targets[i].toStandardOutput)
            std::fprintf(stderr, "%s: %s\n", targets[i].path.c_str(),
                         programSummary(program).c_str());
    }
    return status;
}

}  // namespace tonemak
