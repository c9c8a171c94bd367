#include "cli/turbo_recording.h"

#include <cstdio>
#include <span>
#include <vector>

#include "decoder/sound_file.h"
#include "decoder/turbo_reader.h"
#include "fastloader/fast_loader.h"

namespace tonemak {

namespace {

// The file's first channel.
std::vector<float> firstChannel(const std::string& path, double& rate) {
    SoundFileReader reader = SoundFileReader::openFile(path);
    rate = reader.sampleRate();
    const auto channels = static_cast<std::size_t>(reader.channels());
    std::vector<float> samples;
    std::vector<float> buffer(65'536 * channels);
    for (;;) {
        const SoundFileReader::Piece piece = reader.read(buffer);
        if (piece.frames == 0 && piece.skipped == 0)
            break;
        for (std::size_t i = 0; i < piece.frames; ++i) samples.push_back(buffer[i * channels]);
    }
    return samples;
}

bool isLoaderFile(const DecodedProgram& program) {
    return program.ok() && program.image.size() > 128 && program.image[0] == 0x01 &&
           isLoaderCode(std::span(program.image).subspan(128));
}

}  // namespace

void readTurboPrograms(const std::string& path, RecordingReport& report) {
    for (std::size_t i = 0; i < report.programs.size(); ++i) {
        if (!isLoaderFile(report.programs[i]))
            continue;
        double rate = 0;
        const std::vector<float> samples = firstChannel(path, rate);
        const TurboReading reading = readTurboSignal(samples, rate);
        if (!reading.ok) {
            std::fprintf(stderr,
                         "tonemak-cli: %s: the fast loader's program could not be read: %s\n",
                         path.c_str(), reading.failure.c_str());
            return;
        }
        std::vector<std::uint8_t>& image = report.programs[i].image;
        image.resize(128);
        const auto putWord = [&image](std::size_t at, std::size_t value) {
            image[at] = static_cast<std::uint8_t>(value & 0xFF);
            image[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        };
        putWord(18, reading.body.size());
        putWord(20, reading.loadAdr);
        putWord(22, reading.execAdr);
        image.insert(image.end(), reading.body.begin(), reading.body.end());
        if (i + 1 < report.programs.size() && !report.programs[i + 1].ok())
            report.programs.erase(report.programs.begin() + static_cast<std::ptrdiff_t>(i + 1));
        return;  // one turbo signal a recording
    }
}

}  // namespace tonemak
