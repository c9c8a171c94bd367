#include "decoder/recording.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "common/error.h"
#include "common/numeric.h"
#include "common/text.h"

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

// A sound file held in memory, for libsndfile's virtual I/O.
struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file->bytes.size());
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target = file->position + offset;
    else if (whence == SEEK_END)
        target = size + offset;
    file->position = std::clamp<sf_count_t>(target, 0, size);
    return file->position;
}

sf_count_t memoryRead(void* buffer, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file->bytes.size());
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, size - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, static_cast<std::size_t>(n));
    file->position += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->position;
}

class SoundFile {
  public:
    SoundFile(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {}
    ~SoundFile() {
        if (file_)
            sf_close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    SNDFILE* get() const { return file_; }
    const SF_INFO& info() const { return info_; }

  private:
    SNDFILE* file_;
    SF_INFO info_;
};

Error notASoundFile(const std::string& path) {
    return Error(ErrorCode::InvalidFileFormat, "not a sound file that can be read", path);
}

RecordingReport decode(SoundFile& file, const std::string& path, Host* host, ReadTiming timing) {
    const SF_INFO& info = file.info();
    if (info.channels < 1 || info.samplerate < 1)
        throw notASoundFile(path);
    RecordingDecoder decoder(info.samplerate, info.channels, timing);
    // Pieces of about 64 K samples, whatever the channel count, so that memory stays flat.
    const sf_count_t kFrames = std::max<sf_count_t>(1, 65'536 / info.channels);
    std::vector<float> buffer(static_cast<std::size_t>(kFrames) *
                              static_cast<std::size_t>(info.channels));
    sf_count_t done = 0;
    double shownTenths = -1;
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), buffer.data(), kFrames);
        if (got <= 0)
            break;
        decoder.feed(std::span<const float>(
            buffer.data(),
            static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels)));
        done += got;
        if (host) {
            const double percent = info.frames > 0 ? 100.0 * static_cast<double>(done) /
                                                         static_cast<double>(info.frames)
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
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        throw Error(ErrorCode::InvalidFileFormat, sf_strerror(file.get()), path);
    return decoder.finish();
}

}  // namespace

RecordingReport decodeRecordingFile(const std::string& path, Host* host, ReadTiming timing) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw fileError(errno, path, /*reading=*/true);
    // Back to blocking reads: a named pipe opened without a writer would otherwise read as
    // empty at once, which is what it is.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    SF_INFO info{};
    SNDFILE* handle = sf_open_fd(fd, SFM_READ, &info, /*close_desc=*/SF_TRUE);
    if (handle == nullptr)
        throw notASoundFile(path);
    SoundFile file(handle, info);
    return decode(file, path, host, timing);
}

RecordingReport decodeRecordingBytes(std::span<const std::uint8_t> bytes, Host* host,
                                     ReadTiming timing) {
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    MemoryFile memory{bytes, 0};
    SF_INFO info{};
    SNDFILE* handle = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (handle == nullptr)
        throw notASoundFile({});
    SoundFile file(handle, info);
    return decode(file, {}, host, timing);
}

namespace {

std::string hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

unsigned word(const std::vector<std::uint8_t>& image, std::size_t low) {
    return static_cast<unsigned>(image[low]) | static_cast<unsigned>(image[low + 1]) << 8;
}

std::string seconds(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f s", value);
    return buffer;
}

std::string blockLine(const char* what, const BlockReport& block) {
    std::string line = std::string("  ") + what + ": " + blockStatusText(block.status);
    if (block.status == BlockStatus::Missing)
        return line + "\n";
    line += " at " + seconds(block.startSeconds);
    if (block.copiesRead == 2)
        line += ", two copies";
    std::string notes;
    for (std::size_t i = 0; i < block.failedAtSeconds.size(); ++i) {
        if (!notes.empty())
            notes += ", ";
        notes += (block.copiesRead == 2 ? (i == 0 ? "first copy" : "second copy") : "read") +
                 std::string(" failed at ") + seconds(block.failedAtSeconds[i]);
    }
    if (block.copiesDiffer)
        notes += (notes.empty() ? "" : ", ") +
                 std::string("the copies differ though both pass their checksum");
    if (!notes.empty())
        line += " (" + notes + ")";
    return line + "\n";
}

}  // namespace

std::string decodedName(const DecodedProgram& program) {
    std::string name;
    for (std::size_t i = 1; i <= 16 && i < program.image.size(); ++i) {
        const std::uint8_t byte = program.image[i];
        if (byte == 0x0D)
            break;
        if (byte < 0x20 || byte == 0x7F) {
            name += "\\x" + hex(byte, 2);
        } else {
            name += cp1252ToUtf8(byte);
        }
    }
    return name;
}

std::string programReport(const DecodedProgram& program) {
    std::string text;
    if (program.header.status == BlockStatus::Missing || program.image.size() < 128) {
        text = "(no header)";
    } else {
        const auto& image = program.image;
        text = decodedName(program) + ": type " + hex(image[0], 2) + ", size " +
               hex(word(image, 18), 4) + ", load " + hex(word(image, 20), 4) + ", exec " +
               hex(word(image, 22), 4);
    }
    char baud[32];
    std::snprintf(baud, sizeof baud, ", %.0f baud\n", program.baudRate);
    text += baud;
    text += blockLine("header", program.header);
    text += blockLine("body", program.body);
    return text;
}

std::string programSummary(const DecodedProgram& program) {
    char baud[32];
    std::snprintf(baud, sizeof baud, " (%.0f baud): ", program.baudRate);
    const std::string name =
        program.header.status == BlockStatus::Missing ? "(no header)" : decodedName(program);
    return name + baud + "header " + blockStatusText(program.header.status) + ", body " +
           blockStatusText(program.body.status);
}

void requireReadableProgram(const RecordingReport& report, const std::string& path) {
    if (report.readablePrograms() > 0)
        return;
    throw Error(ErrorCode::InvalidFileFormat,
                "no program could be read; got as far as " + report.progressText, path);
}

}  // namespace tonemak
