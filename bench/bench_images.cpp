#include "bench_images.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "common/byte_sink.h"
#include "common/error.h"
#include "common/numeric.h"
#include "signal/tape_signal_writer.h"
#include "support/file_sink.h"
#include "support/fixed_signal_host.h"

namespace tonemak::bench {

const Bytes& largestBody() {
    static const Bytes body = [] {
        std::mt19937 random(20'240'601u);
        Bytes bytes(static_cast<std::size_t>(TapeImage::kMaxBody));
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random() >> 24);
        return bytes;
    }();
    return body;
}

Bytes bodyOf(std::size_t size) {
    const Bytes& largest = largestBody();
    return Bytes(largest.begin(), largest.begin() + static_cast<std::ptrdiff_t>(size));
}

HeaderFields datFields(const std::string& name, std::size_t bodySize) {
    return {"01", name, hexFixed(static_cast<std::int64_t>(bodySize), 4), "0000", "0000"};
}

TapeState datState(const Bytes& body, const std::string& name,
                   const std::filesystem::path& folder) {
    TapeState state;
    for (std::size_t i = 0; i < body.size(); ++i)
        state.image.set(TapeImage::kHeaderSize + static_cast<std::int64_t>(i), body[i]);
    state.ImageLength =
        static_cast<std::int32_t>(TapeImage::kHeaderSize) + static_cast<std::int32_t>(body.size());
    state.BasePath = (folder / name).string();
    HED_SET(datFields(name, body.size()), state.image);
    return state;
}

std::string hexTextOf(const Bytes& body) {
    std::string text;
    char field[8];
    const auto putByte = [&](unsigned value, unsigned& sum) {
        std::snprintf(field, sizeof field, "%02X", value & 0xFF);
        text += field;
        sum += value;
    };
    for (std::size_t start = 0; start < body.size(); start += 16) {
        const std::size_t count = std::min<std::size_t>(16, body.size() - start);
        unsigned sum = 0;
        text += ':';
        putByte(static_cast<unsigned>(count), sum);
        putByte(static_cast<unsigned>(start >> 8), sum);
        putByte(static_cast<unsigned>(start), sum);
        putByte(0, sum);
        for (std::size_t k = 0; k < count; ++k) putByte(body[start + k], sum);
        unsigned ignored = 0;
        putByte((0x100 - (sum & 0xFF)) & 0xFF, ignored);
        text += "\r\n";
    }
    text += ":00000001FF\r\n";
    return text;
}

bool loadedBody(const TapeState& tape, const Bytes& body) {
    if (tape.ImageLength != TapeImage::kHeaderSize + static_cast<std::int64_t>(body.size()))
        return false;
    const auto from = tape.image.bytes().begin() + TapeImage::kHeaderSize;
    return std::equal(body.begin(), body.end(), from);
}

namespace {

struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tonemak-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw fileError(errno, pattern, false);
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::filesystem::path& benchFolder() {
    static const Folder folder;
    return folder.path;
}

Bytes readWholeFile(const std::filesystem::path& path) {
    Bytes bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(file);
    }
    return bytes;
}

void writeWholeFile(const std::filesystem::path& path, const Bytes& bytes) {
    FileSink file(path.string());
    file.writeAt(0, bytes);
    file.close();
}

void writeWholeFile(const std::filesystem::path& path, const std::string& text) {
    writeWholeFile(path, Bytes(text.begin(), text.end()));
}

Bytes plainSignal(const TapeState& state, const std::string& baudText,
                  const WaveParameters& parameters) {
    FixedSignalHost host(parameters);
    WavHeaderTemplate headerTemplate;
    MemorySink sink;
    writeTapeSignal(state, pulseLengths(baudText), headerTemplate, host, sink,
                    WEvaluation::EverySample);
    return sink.bytes();
}

}  // namespace tonemak::bench
