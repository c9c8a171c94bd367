#include "cli/tape_command.h"

#include <unistd.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "audio/play_signal.h"
#include "cli/cli_host.h"
#include "cli/machine_notes.h"
#include "cli/program_input.h"
#include "cli/report.h"
#include "cli/verify_command.h"
#include "common/error.h"
#include "common/output_file.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {

int writeJoinedTape(const Options& options) {
    CliHost host(waveParametersOf(options), !options.quiet && ::isatty(STDERR_FILENO));
    const std::string baud = signalBaud(options);
    SignalOptions signalOptions;
    signalOptions.copies = options.copies;
    const OutputTarget target =
        options.tape == "-" ? OutputTarget::standardOutput() : OutputTarget(options.tape);
    const std::optional<FileIdentity> output =
        target.toStandardOutput ? std::nullopt : identityOf(target.path);

    if (options.verify)
        requireVerifiableOutput(target);

    std::vector<std::uint8_t> samples;
    std::vector<std::vector<std::uint8_t>> images;  // what each signal carries, for --verify
    std::optional<FileIdentity> inputUnderOutput;
    for (const std::string& path : options.inputs) {
        Options one = options;
        one.input = path;
        std::optional<LoadedProgram> loaded = loadProgramInput(one, host);
        if (!loaded)
            return 1;
        warnOfUnreadBaudOnce(options, loaded->state, loaded->fields, baud, signalOptions);
        const PlaySignal signal =
            renderPlaySignal(loaded->state, loaded->fields, baud, host, signalOptions);
        host.endLine();
        if (samples.size() + signal.samples.size() >
            static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - kWavHeaderBytes))
            throw Error(ErrorCode::Overflow, "the recording of the programs up to " + path +
                                                 " would pass 2,147,483,647 bytes");
        samples.insert(samples.end(), signal.samples.begin(), signal.samples.end());
        if (options.verify) {
            const auto& bytes = loaded->state.image.bytes();
            images.emplace_back(bytes.begin(),
                                bytes.begin() + 128 + bodyBlockLength(loaded->state));
        }
        if (output && identityOf(path) == output)
            inputUnderOutput = output;
    }

    WavHeaderTemplate header;
    header.patchSizes(static_cast<std::int32_t>(kWavHeaderBytes + std::ssize(samples)));
    // An output that is one of the inputs is refused by the output itself, before it is touched.
    writeOutputFile(target, inputUnderOutput, [&](ByteSink& sink) {
        sink.writeAt(0, header.bytes());
        sink.writeAt(static_cast<std::uint64_t>(kWavHeaderBytes), samples);
    });
    const std::size_t count = options.inputs.size();
    reportWritten(options.quiet, target,
                  tapeTimeText(std::ssize(samples), kSignalSampleRate) + " of tape at " + baud +
                      " baud, " + std::to_string(count) + (count == 1 ? " program" : " programs"));
    if (options.verify)
        return verifyJoinedTape(options, images, target);
    return 0;
}

}  // namespace tonemak
