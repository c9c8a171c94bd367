#include "cli/info_printer.h"

#include <cerrno>
#include <cstdio>

#include "common/error.h"
#include "common/numeric.h"
#include "machines/mz_characters.h"
#include "signal/baud_rate.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {

std::string sizeWarning(const HeaderFields& fields, std::int64_t bodyBytes) {
    const std::int64_t size = headerWord(fields.Size);
    if (size == bodyBytes)
        return {};
    const std::string figures = "the header's Size " + hexFixed(size, 4) + " is " +
                                (size > bodyBytes ? "more" : "less") + " than the " +
                                std::to_string(bodyBytes) + " body bytes loaded";
    if (size > bodyBytes)
        return figures + "; no signal can be written";
    return figures + "; the signal sends the first " + std::to_string(size);
}

void printProgramInfo(const TapeState& state, const HeaderFields& fields,
                      const OutputTarget& target, const SignalFigures& signal) {
    const std::int64_t bodyBytes = bodyBytesLoaded(state);
    std::printf("type: %s\n", fields.Type.c_str());
    // The Name as the machine will show it: its 16 bytes as HED_SET stores them, in the MZ
    // characters, with the return and what follows it shown too.
    std::printf("name: %s\n", mzNameFieldForDisplay(fields.Name).c_str());
    std::printf("size: %s\n", fields.Size.c_str());
    std::printf("body-bytes: %lld\n", static_cast<long long>(bodyBytes));
    std::printf("load-adr: %s\n", fields.LoadAdr.c_str());
    std::printf("exec-adr: %s\n", fields.ExecAdr.c_str());
    std::printf("image-length: %d\n", static_cast<int>(state.ImageLength));
    std::printf("output: %s\n", target.path.c_str());
    if (!signal.baud.empty()) {
        std::printf("baud: %s\n", signal.baud.c_str());
        std::printf("short-pulse-us: %s\n", shortPulseWidthText(signal.baud).c_str());
    }
    if (signal.tapeSeconds)
        std::printf("tape-time: %.1f s\n", *signal.tapeSeconds);
    if (const std::string warning = sizeWarning(fields, bodyBytes); !warning.empty())
        std::printf("warning: %s\n", warning.c_str());
    flushStandardOutput();
}

void printRecordingReport(const std::string& input, const RecordingReport& report) {
    std::printf("recording: %s\n", input.c_str());
    std::printf("sample-rate: %.0f\n", report.sampleRate);
    std::printf("channels: %d (read: %d)\n", report.channels, report.channelUsed + 1);
    std::printf("seconds: %.2f\n", report.seconds);
    std::printf("programs: %zu (readable: %zu)\n", report.programs.size(),
                report.readablePrograms());
    for (std::size_t i = 0; i < report.programs.size(); ++i) {
        const DecodedProgram& program = report.programs[i];
        if (report.channels > 1)
            std::printf("program %zu (channel %d): %s", i + 1, program.channel + 1,
                        programReport(program).c_str());
        else
            std::printf("program %zu: %s", i + 1, programReport(program).c_str());
    }
    if (report.readablePrograms() == 0)
        std::printf("got as far as: %s\n", report.progressText.c_str());
    if (report.damaged())
        std::printf("damage: %s\n", report.damageText().c_str());
    flushStandardOutput();
}

void flushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw fileError(errno != 0 ? errno : EIO, "standard output", false);
}

}  // namespace tonemak
