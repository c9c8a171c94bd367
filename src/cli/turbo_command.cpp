#include "cli/turbo_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/report.h"
#include "common/error.h"
#include "common/text.h"
#include "decoder/recording.h"
#include "decoder/sound_file.h"
#include "decoder/turbo_reader.h"
#include "fastloader/turbo_tape.h"
#include "machines/machines.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {

namespace {

const Machine& turboMachine(const Options& options) {
    const Machine* machine = findMachine(options.machine.empty() ? "mz700" : options.machine);
    if (machine == nullptr || !machine->turbo) {
        std::vector<std::string> names;
        for (const Machine& m : machines())
            if (m.turbo)
                names.emplace_back(m.model);
        throw Error(ErrorCode::InvalidPropertyValue,
                    "the fast loader runs on the " + wordList(names, "and") + ", not the " +
                        std::string(machine ? machine->model : options.machine));
    }
    return *machine;
}

std::int64_t wholeSamples(double seconds, int rate) {
    return static_cast<std::int64_t>(std::lround(seconds * rate));
}

// What is wrong with the signal at `path` as the machine would read it, or nothing: the
// loader's file as the decoder reads the machines' own format, the program as the loader
// reads its encoding.
std::string turboProblem(const std::string& path, const TurboTape& tape) {
    const RecordingReport report = decodeRecordingFile(path, nullptr);
    const auto& header = tape.loaderHeader();
    const auto& body = tape.loaderBody();
    const std::vector<std::uint8_t>* image =
        report.programs.empty() || !report.programs.front().ok() ? nullptr
                                                                 : &report.programs.front().image;
    if (image == nullptr || image->size() != header.size() + body.size() ||
        !std::equal(header.begin(), header.end(), image->begin()) ||
        !std::equal(body.begin(), body.end(), image->begin() + 128))
        return "the loader's file does not read back as written";
    SoundFileReader reader = SoundFileReader::openFile(path);
    std::vector<float> samples;
    std::vector<float> buffer(65'536 * static_cast<std::size_t>(reader.channels()));
    for (;;) {
        const SoundFileReader::Piece piece = reader.read(buffer);
        if (piece.frames == 0 && piece.skipped == 0)
            break;
        for (std::size_t i = 0; i < piece.frames; ++i)
            samples.push_back(buffer[i * static_cast<std::size_t>(reader.channels())]);
    }
    const TurboReading reading = readTurboSignal(samples, reader.sampleRate());
    if (!reading.ok)
        return reading.failure;
    const TurboProgram& program = tape.program();
    if (reading.loadAdr != program.loadAdr || reading.execAdr != program.execAdr ||
        reading.body != program.body)
        return "the program reads back otherwise than written";
    return {};
}

}  // namespace

int writeTurboSignal(const Options& options, TapeState& state, const HeaderFields& fields,
                     const OutputTarget& target, CliHost& host) {
    const Machine& machine = turboMachine(options);
    HED_SET(fields, state.image);
    const int rate = std::stoi(options.rate);
    const TurboTape tape(state, machine, rate);
    const std::string timing =
        std::string(machine.model) + " timing at " + std::to_string(rate) + " samples a second";
    const std::string startsAfter =
        "the program starts after " + tapeTimeText(wholeSamples(tape.secondsToStart(), rate), rate);
    if (options.info) {
        std::printf("Fast loader: %zu bytes at %04X, its table at %04X; %s, %s of tape; %s\n",
                    tape.loaderBody().size(), tape.placement().code, tape.placement().table,
                    timing.c_str(),
                    tapeTimeText(wholeSamples(tape.totalSeconds(), rate), rate).c_str(),
                    startsAfter.c_str());
        return 0;
    }
    WavHeaderTemplate headerTemplate = tape.headerTemplate();
    writeWavFile(tape.plan(), tape.lengths(), target, state.loadedFile, headerTemplate, host,
                 target.toStandardOutput);
    host.endLine();
    reportWritten(options.quiet, target,
                  tapeTimeText(wholeSamples(tape.totalSeconds(), rate), rate) +
                      " of tape for the fast loader, " + timing + "; " + startsAfter);
    if (!options.verify)
        return 0;
    if (const std::string problem = turboProblem(target.path, tape); !problem.empty()) {
        std::fprintf(stderr, "tonemak-cli: verify: %s: %s\n", target.path.c_str(), problem.c_str());
        return 1;
    }
    std::printf(
        "verified: %s gives back the loader's file and the program, read as the fast "
        "loader reads it\n",
        target.path.c_str());
    return 0;
}

}  // namespace tonemak
