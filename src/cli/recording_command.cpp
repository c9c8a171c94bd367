#include "cli/recording_command.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/info_printer.h"
#include "cli/report.h"
#include "cli/turbo_recording.h"
#include "common/error.h"
#include "common/output_file.h"
#include "common/text.h"
#include "decoder/recording.h"
#include "decoder/timeline.h"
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

// A tape image decoded from a recording never takes the place of a file already there, which
// may be the only copy of a program read from a better recording; --force lets it. A link counts
// as the file it names, or as a file when it names none; a folder, a device or a pipe is left to
// the output's own rules.
void requireNoFileAt(const OutputTarget& target) {
    struct stat info {};
    if (target.toStandardOutput || ::lstat(target.path.c_str(), &info) != 0)
        return;
    if (S_ISLNK(info.st_mode) && ::stat(target.path.c_str(), &info) != 0)
        info.st_mode = S_IFREG;
    if (!S_ISREG(info.st_mode))
        return;
    throw Error(ErrorCode::FileAlreadyExists,
                "give --force to replace it, or -o to write the programs under another name",
                target.path);
}

}  // namespace

int decodeRecordingInput(const Options& options, CliHost& host) {
    RecordingReport report = decodeRecordingFile(options.input, &host);
    host.endLine();
    readTurboPrograms(options.input, report);
    // The picture first: it shows what was read even when nothing could be.
    if (!options.timeline.empty()) {
        const std::string svg = timelineSvg(report, options.input);
        writeOutputFile(OutputTarget(options.timeline), std::nullopt, [&svg](ByteSink& sink) {
            sink.writeAt(0,
                         std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
        });
    }
    if (options.info) {
        printRecordingReport(options.input, report);
        return report.damaged() ? 1 : 0;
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
        // One output that cannot be written costs that program alone: the others are written.
        try {
            if (!options.force)
                requireNoFileAt(targets[i]);
            const std::vector<std::uint8_t>& image = program.image;
            writeOutputFile(targets[i], input,
                            [&image](ByteSink& sink) { sink.writeAt(0, image); });
        } catch (const Error&) {
            reportFailure(std::current_exception());
            status = 1;
            continue;
        }
        if (!targets[i].toStandardOutput)
            reportWritten(options.quiet, targets[i], programSummary(program));
        // Said even with -q: the file cannot be loaded back, which nothing else tells.
        if (const std::string warning = oversizeWarning(program); !warning.empty())
            std::fprintf(stderr, "tonemak-cli: warning: %s: %s\n", targets[i].path.c_str(),
                         warning.c_str());
    }
    // The programs read are written all the same; the status still says that something of the
    // recording was lost, and where, so that it can be recorded again there.
    if (report.damaged()) {
        std::fprintf(stderr, "tonemak-cli: %s: %s\n", options.input.c_str(),
                     report.damageText().c_str());
        status = 1;
    }
    return status;
}

}  // namespace tonemak
