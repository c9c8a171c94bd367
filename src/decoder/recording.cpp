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

std::string RecordingReport::damageText() const {
    if (!damaged())
        return {};
    std::string text = "part of the recording could not be read: ";
    std::string parts;
    for (const UnreadPart& part : unreadParts) {
        if (!parts.empty())
            parts += ", ";
        parts += formatFixed(part.startSeconds, 2) + " s to " +
                 (part.toTheEnd ? std::string("the end") : formatFixed(part.endSeconds, 2) + " s");
    }
    if (nonFiniteSamples > 0) {
        if (!parts.empty())
            parts += "; ";
        parts += std::to_string(nonFiniteSamples) +
                 (nonFiniteSamples == 1 ? " sample that is no number, at "
                                        : " samples that are no numbers, the first at ") +
                 formatFixed(firstNonFiniteSeconds, 2) + " s";
    }
    return text + parts;
}

RecordingDecoder::RecordingDecoder(double sampleRate, int channels, ReadTiming timing)
    : sampleRate_(sampleRate) {
    // A hundred levels a second: enough to see a block's place, and 360 K for an hour.
    levelFrames_ = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(sampleRate / 100));
    for (int i = 0; i < std::max(channels, 1); ++i)
        channels_.push_back(std::make_unique<TapeDecoder>(sampleRate, timing));
}

RecordingDecoder::~RecordingDecoder() = default;

namespace {

// The level of each stretch of `perLevel` frames: the highest magnitude of any channel. Four
// running maxima, so that no sample waits on the one before it.
template <typename Sample>
void takeLevels(std::span<const Sample> frames, std::size_t channels, std::uint64_t perLevel,
                std::uint64_t& count, float& peak, std::vector<float>& levels, float scale) {
    const std::size_t whole = frames.size() / channels;
    std::size_t i = 0;
    while (i < whole) {
        const auto run =
            static_cast<std::size_t>(std::min<std::uint64_t>(whole - i, perLevel - count));
        const Sample* first = frames.data() + i * channels;
        const std::size_t samples = run * channels;
        float m[4] = {peak, 0, 0, 0};
        std::size_t k = 0;
        for (; k + 4 <= samples; k += 4) {
            for (std::size_t j = 0; j < 4; ++j)
                m[j] = std::max(m[j], std::fabs(static_cast<float>(first[k + j])));
        }
        for (; k < samples; ++k) m[0] = std::max(m[0], std::fabs(static_cast<float>(first[k])));
        peak = std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
        count += run;
        i += run;
        if (count == perLevel) {
            levels.push_back(peak * scale);
            count = 0;
            peak = 0;
        }
    }
}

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
    // A sample that is no number would hold the level followers at NaN for the rest of the
    // recording: it is damage, read as the mid level.
    const auto finite = [](float x) { return std::isfinite(x); };
    const auto bad = std::find_if_not(frames.begin(), frames.end(), finite);
    if (bad == frames.end()) {
        takeLevels(frames, channels_.size(), levelFrames_, levelCount_, levelPeak_, levels_, 1.0f);
        feedChannels(channels_, frames, channelSamples_, frames_);
        return;
    }
    repaired_.assign(frames.begin(), frames.end());
    const std::size_t count = channels_.size();
    for (auto i = static_cast<std::size_t>(bad - frames.begin()); i < repaired_.size(); ++i) {
        if (finite(repaired_[i]))
            continue;
        if (nonFinite_ == 0)
            firstNonFinite_ = static_cast<double>(frames_ + i / count) / sampleRate_;
        ++nonFinite_;
        repaired_[i] = 0.0f;
    }
    takeLevels(std::span<const float>(repaired_), count, levelFrames_, levelCount_, levelPeak_,
               levels_, 1.0f);
    feedChannels(channels_, std::span<const float>(repaired_), channelSamples_, frames_);
}

void RecordingDecoder::skip(std::uint64_t frames) {
    if (frames == 0)
        return;
    const double start = static_cast<double>(frames_) / sampleRate_;
    unreadParts_.push_back({start, start + static_cast<double>(frames) / sampleRate_});
    std::vector<float> silence(std::min<std::uint64_t>(frames, 65'536) * channels_.size(), 0.0f);
    while (frames > 0) {
        const std::uint64_t piece = std::min<std::uint64_t>(frames, 65'536);
        const std::span<const float> quiet(silence.data(), piece * channels_.size());
        takeLevels(quiet, channels_.size(), levelFrames_, levelCount_, levelPeak_, levels_, 1.0f);
        feedChannels(channels_, quiet, channelSamples_, frames_);
        frames -= piece;
    }
}

void RecordingDecoder::feed(std::span<const std::int16_t> frames) {
    std::vector<std::int16_t> scratch;
    takeLevels(frames, channels_.size(), levelFrames_, levelCount_, levelPeak_, levels_,
               1.0f / 32'768.0f);
    feedChannels(channels_, frames, scratch, frames_);
}

void RecordingDecoder::skipRest() {
    const double start = static_cast<double>(frames_) / sampleRate_;
    unreadParts_.push_back({start, start, true});
}

RecordingReport RecordingDecoder::finish() {
    RecordingReport report;
    report.sampleRate = sampleRate_;
    report.channels = static_cast<int>(channels_.size());
    report.seconds = static_cast<double>(frames_) / sampleRate_;
    report.unreadParts = unreadParts_;
    report.levels = levels_;
    report.levelSeconds = static_cast<double>(levelFrames_) / sampleRate_;
    report.nonFiniteSamples = nonFinite_;
    report.firstNonFiniteSeconds = firstNonFinite_;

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
        const SoundFileReader::Piece piece = file.read(buffer);
        decoder.skip(static_cast<std::uint64_t>(piece.skipped));
        done += piece.skipped;
        if (piece.restUnread)
            decoder.skipRest();
        if (piece.frames == 0 && piece.skipped == 0)
            break;
        decoder.feed(std::span<const float>(buffer.data(),
                                            piece.frames * static_cast<std::size_t>(channels)));
        done += static_cast<std::int64_t>(piece.frames);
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
    std::string detail = "no program could be read; got as far as " + report.progressText;
    if (report.damaged())
        detail += "; " + report.damageText();
    throw Error(ErrorCode::InvalidFileFormat, detail, path);
}

}  // namespace tonemak
