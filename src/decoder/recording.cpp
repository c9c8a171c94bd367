#include "decoder/recording.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "common/error.h"
#include "common/numeric.h"
#include "decoder/sound_file.h"

namespace tonemak {

std::size_t RecordingReport::readablePrograms() const {
    return static_cast<std::size_t>(
        std::count_if(programs.begin(), programs.end(), [](const auto& p) { return p.ok(); }));
}

RecordingDecoder::RecordingDecoder(double sampleRate, int channels, ReadTiming timing)
    : sampleRate_(sampleRate) {
    for (int i = 0; i < std::max(channels, 1); ++i)
        channels_.push_back(std::make_unique<TapeDecoder>(sampleRate, timing));
}

RecordingDecoder::~RecordingDecoder() = default;

namespace {

template <typename Sample>
void feedChannels(std::vector<std::unique_ptr<TapeDecoder>>& channels,
                  std::span<const Sample> frames, std::vector<Sample>& scratch,
                  std::uint64_t& frameCount) {
    const std::size_t count = channels.size();
    const std::size_t whole = frames.size() / count;
    frameCount += whole;
    if (count == 1) {
        channels[0]->feed(frames.first(whole));
        return;
    }
    scratch.resize(whole);
    for (std::size_t c = 0; c < count; ++c) {
        for (std::size_t i = 0; i < whole; ++i) scratch[i] = frames[i * count + c];
        channels[c]->feed(std::span<const Sample>(scratch));
    }
}

}  // namespace

void RecordingDecoder::feed(std::span<const float> frames) {
    feedChannels(channels_, frames, channelSamples_, frames_);
}

void RecordingDecoder::feed(std::span<const std::int16_t> frames) {
    std::vector<std::int16_t> scratch;
    feedChannels(channels_, frames, scratch, frames_);
}

RecordingReport RecordingDecoder::finish() {
    RecordingReport report;
    report.sampleRate = sampleRate_;
    report.channels = static_cast<int>(channels_.size());
    report.seconds = static_cast<double>(frames_) / sampleRate_;

    // Each program from the channel that reads it best; the progress of the one that got
    // furthest with the most, for a recording that gives none.
    std::vector<DecodedProgram> all;
    using Score = std::tuple<std::size_t, std::size_t, double>;
    Score best{};
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        TapeDecoder& decoder = *channels_[c];
        decoder.finish();
        std::vector<DecodedProgram> programs = decoder.takePrograms();
        std::size_t okPrograms = 0;
        std::size_t okBlocks = 0;
        double sureness = 0;
        for (DecodedProgram& p : programs) {
            p.channel = static_cast<int>(c);
            sureness += p.header.meanMargin + p.body.meanMargin;
            okPrograms += p.ok() ? 1u : 0u;
            okBlocks += (p.header.status <= BlockStatus::Merged ? 1u : 0u) +
                        (p.body.status <= BlockStatus::Merged ? 1u : 0u);
            all.push_back(std::move(p));
        }
        const Score score{okPrograms, okBlocks, sureness};
        if (c == 0 || score > best) {
            best = score;
            report.channelUsed = static_cast<int>(c);
            report.progressText = decoder.progressText();
        }
    }
    report.programs = bestReadings(std::move(all));
    return report;
}

namespace {

RecordingReport decode(SoundFileReader& file, Host* host, ReadTiming timing) {
    const int channels = file.channels();
    RecordingDecoder decoder(file.sampleRate(), channels, timing);
    // Pieces of about 64 K samples, whatever the channel count, so that memory stays flat.
    const std::size_t frames =
        std::max<std::size_t>(1, 65'536 / static_cast<std::size_t>(channels));
    std::vector<float> buffer(frames * static_cast<std::size_t>(channels));
    std::int64_t done = 0;
    double shownTenths = -1;
    for (;;) {
        const std::size_t got = file.read(buffer);
        if (got == 0)
            break;
        decoder.feed(
            std::span<const float>(buffer.data(), got * static_cast<std::size_t>(channels)));
        done += static_cast<std::int64_t>(got);
        if (host) {
            const double percent = file.frames() > 0 ? 100.0 * static_cast<double>(done) /
                                                           static_cast<double>(file.frames())
                                                     : 0.0;
            const double tenths = std::floor(percent * 10.0);
            if (tenths != shownTenths) {
                shownTenths = tenths;
                host->showStatus(
                    "Decoding recording = " + formatFixed(std::min(percent, 100.0), 1) + "%");
            }
            host->processEvents();
        }
    }
    return decoder.finish();
}

}  // namespace

RecordingReport decodeRecordingFile(const std::string& path, Host* host, ReadTiming timing) {
    SoundFileReader file = SoundFileReader::openFile(path);
    return decode(file, host, timing);
}

RecordingReport decodeRecordingBytes(std::span<const std::uint8_t> bytes, Host* host,
                                     ReadTiming timing) {
    SoundFileReader file = SoundFileReader::openBytes(bytes);
    return decode(file, host, timing);
}

void requireReadableProgram(const RecordingReport& report, const std::string& path) {
    if (report.readablePrograms() > 0)
        return;
    throw Error(ErrorCode::InvalidFileFormat,
                "no program could be read; got as far as " + report.progressText, path);
}

}  // namespace tonemak
