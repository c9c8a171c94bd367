#include "loaders/file_loader.h"

#include <cassert>
#include <cstdint>
#include <vector>

#include "common/numeric.h"
#include "common/text.h"
#include "decoder/recording.h"
#include "loaders/file_input.h"
#include "loaders/hex_reader.h"

namespace tonemak {

namespace {

constexpr std::size_t kMaxMztLength = static_cast<std::size_t>(TapeImage::kSize);
// The most a tape carries: a header, and a body of the largest Size its word holds. A file of
// such a program (decoded from a recording) loads, cut to what the image holds.
constexpr std::size_t kMaxTapeMztLength = static_cast<std::size_t>(TapeImage::kHeaderSize) + 0xFFFF;
constexpr std::size_t kMaxDatLength = static_cast<std::size_t>(TapeImage::kMaxBody);

// Sixteen times what the largest image could need even in records of one byte each (a record
// of one data byte is 13 characters and a line end): a bound that no real HEX file of an MZ
// program comes near, and that keeps a mistaken input (a disk image, an endless device behind a
// ".hex" name) from filling the memory.
constexpr std::size_t kMaxHexLength = std::size_t{16} << 20;

const char* const kMztTooLong =
    "file too long: a tape image holds at most 64565 bytes, and a tape carries at most 65663";
const char* const kDatTooLong = "file too long: a program body holds at most 64437 bytes";

Error hexTooLong(std::optional<std::int64_t> length, const std::string& path) {
    const std::string limit = std::to_string(kMaxHexLength);
    if (!length) {
        return Error(ErrorCode::OutOfMemory,
                     "the HEX file grew beyond " + limit +
                         " bytes, the most it may hold, while "
                         "it was read",
                     path);
    }
    return Error(ErrorCode::OutOfMemory,
                 "the HEX file holds " + std::to_string(*length) + " bytes, more than the " +
                     limit + " it may hold",
                 path);
}

// The program name a dump or a HEX file gets by default: its file name without the extension.
// Both separators count, so that a path from either kind of system gives a bare name.
std::string defaultName(const std::string& basePath) {
    const std::size_t separator = basePath.find_last_of("/\\");
    return separator == std::string::npos ? basePath : basePath.substr(separator + 1);
}

void fillDefaults(HeaderFields& fields, const std::string& basePath, std::int64_t bodyLength) {
    fields.Type = "01";
    fields.Name = defaultName(basePath);
    fields.Size = hexFixed(bodyLength, 4);
    fields.LoadAdr = "0000";
    fields.ExecAdr = "0000";
}

// A complete tape image, header and body, from index 0.
// Empty, or what was left out of an image longer than the image holds.
std::string truncationNote(std::size_t length) {
    if (length <= kMaxMztLength)
        return {};
    return " (truncated: the file holds " + std::to_string(length) + " bytes, more than the " +
           std::to_string(kMaxMztLength) + " a tape image holds; its last " +
           std::to_string(length - kMaxMztLength) + " body bytes are left out)";
}

void loadMzt(std::span<const std::uint8_t> bytes, const std::string& path, LoadResult& result) {
    if (bytes.size() > kMaxTapeMztLength)
        throw Error(ErrorCode::SubscriptOutOfRange, kMztTooLong, path);
    bytes = bytes.first(std::min(bytes.size(), kMaxMztLength));
    TapeState& state = result.state;
    state.ImageLength = static_cast<std::int32_t>(bytes.size());
    for (std::size_t k = 0; k < bytes.size(); ++k)
        state.image.set(static_cast<std::int64_t>(k), bytes[k]);
    HED_READ(state.image, result.fields);
}

// A memory dump as the body behind a default header; a file of exactly one header's length is
// taken as a header alone, and the body and its length stay as an earlier load left them.
void loadDat(std::span<const std::uint8_t> bytes, const std::string& path, LoadResult& result) {
    if (bytes.size() > kMaxDatLength)
        throw Error(ErrorCode::SubscriptOutOfRange, kDatTooLong, path);
    TapeState& state = result.state;
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (length == TapeImage::kHeaderSize) {
        for (std::size_t k = 0; k < bytes.size(); ++k)
            state.image.set(static_cast<std::int64_t>(k), bytes[k]);
    } else {
        for (std::size_t k = 0; k < bytes.size(); ++k)
            state.image.set(TapeImage::kHeaderSize + static_cast<std::int64_t>(k), bytes[k]);
        state.ImageLength = static_cast<std::int32_t>(length + TapeImage::kHeaderSize);
        fillDefaults(result.fields, state.BasePath, length);
        HED_SET(result.fields, state.image);
    }
    HED_READ(state.image, result.fields);
}

// The first readable program of a decoded recording, as if it had been dropped as an ".mzt".
void loadRecording(const RecordingReport& report, const std::string& path, LoadResult& result,
                   Host& host) {
    requireReadableProgram(report, path);
    std::size_t first = 0;
    while (!report.programs[first].ok()) ++first;
    const std::vector<std::uint8_t>& image = report.programs[first].image;
    loadMzt(image, path, result);
    std::string text = " Recording load completion: " + programSummary(report.programs[first]) +
                       truncationNote(image.size());
    const std::size_t more = report.programs.size() - first - 1;
    if (more == 1)
        text += " (1 more program in the recording)";
    else if (more > 1)
        text += " (" + std::to_string(more) + " more programs in the recording)";
    if (report.damaged())
        text += "; " + report.damageText();
    host.showStatus(text);
}

void loadHex(std::span<const std::uint8_t> bytes, const std::string& path, LoadResult& result,
             Host& host) {
    if (bytes.size() > kMaxHexLength)
        throw hexTooLong(static_cast<std::int64_t>(bytes.size()), path);
    TapeState& state = result.state;
    state.HexText = hexTextOf(bytes, host);
    state.ImageLength = 0;
    result.badRecords = HEX2BIN(state.HexText, state.image, state.ImageLength, host, path);
    fillDefaults(result.fields, state.BasePath, state.ImageLength - TapeImage::kHeaderSize);
    HED_SET(result.fields, state.image);
    HED_READ(state.image, result.fields);
}

}  // namespace

std::string hexCompletion(const std::vector<BadHexRecord>& badRecords) {
    std::string text = " Intel hex File load completion";
    if (badRecords.size() == 1) {
        text += " (1 record with a wrong checksum, at line " +
                std::to_string(badRecords.front().line) + ")";
    } else if (!badRecords.empty()) {
        text += " (" + std::to_string(badRecords.size()) +
                " records with a wrong checksum, first at line " +
                std::to_string(badRecords.front().line) + ")";
    }
    return text;
}

namespace {

// The load works on a copy, which the caller takes over only when it has run to its end, so
// that a failure, or the window closing in the middle of a HEX load, leaves the earlier program
// whole.
LoadResult startLoad([[maybe_unused]] FileKind kind, const std::string& path,
                     const TapeState& current) {
    assert(kind != FileKind::Other && inputKindOf(path) != nullptr &&
           "loadBytes is given a file of a kind that loads");
    LoadResult result;
    result.state = current;
    result.pathLine = path;
    result.state.BasePath = withoutKindExtension(path);
    return result;
}

}  // namespace

LoadResult loadBytes(FileKind kind, const std::string& path, std::span<const std::uint8_t> bytes,
                     const TapeState& current, Host& host) {
    LoadResult result = startLoad(kind, path, current);
    switch (kind) {
        case FileKind::Mzt:
            loadMzt(bytes, path, result);
            host.showStatus(" MZ Tape image File load completion" + truncationNote(bytes.size()));
            break;
        case FileKind::Dat:
            loadDat(bytes, path, result);
            host.showStatus(" MZ dat File load completion");
            break;
        case FileKind::Hex:
            loadHex(bytes, path, result, host);
            host.showStatus(hexCompletion(result.badRecords));
            break;
        case FileKind::Recording:
            loadRecording(decodeRecordingBytes(bytes, &host), path, result, host);
            break;
        case FileKind::Other:
            break;
    }
    return result;
}

std::optional<LoadResult> loadFile(const std::string& path, const TapeState& current, Host& host) {
    host.showStatus("");
    const FileKind kind = fileKind(path);
    std::vector<std::uint8_t> bytes;
    switch (kind) {
        case FileKind::Mzt:
            bytes = readFileUpTo(path, kMaxTapeMztLength, [&](std::optional<std::int64_t>) {
                return Error(ErrorCode::SubscriptOutOfRange, kMztTooLong, path);
            });
            break;
        case FileKind::Dat:
            bytes = readFileUpTo(path, kMaxDatLength, [&](std::optional<std::int64_t>) {
                return Error(ErrorCode::SubscriptOutOfRange, kDatTooLong, path);
            });
            break;
        case FileKind::Hex:
            bytes = readFileUpTo(path, kMaxHexLength, [&](std::optional<std::int64_t> length) {
                return hexTooLong(length, path);
            });
            break;
        case FileKind::Recording: {
            // Decoded as it is read: a recording may be far larger than any image.
            LoadResult result = startLoad(kind, path, current);
            loadRecording(decodeRecordingFile(path, &host), path, result, host);
            result.state.loadedFile = identityOf(path);
            result.state.loadedTapeImage = false;
            return result;
        }
        case FileKind::Other:
            // Nothing is read and nothing changes: later outputs keep the name of the program
            // that the window shows.
            return std::nullopt;
    }
    LoadResult result = loadBytes(kind, path, bytes, current, host);
    result.state.loadedFile = identityOf(path);
    result.state.loadedTapeImage = kind == FileKind::Mzt;
    return result;
}

}  // namespace tonemak
