#include "loaders/dropped_file_loader.h"

#include <cstdint>
#include <vector>

#include "common/numeric.h"
#include "common/text.h"
#include "loaders/file_input.h"
#include "loaders/hex_reader.h"

namespace tonemak {

namespace {

constexpr std::size_t kExtensionLength = 4;
constexpr std::size_t kMaxMztLength = static_cast<std::size_t>(TapeImage::kSize);
constexpr std::size_t kMaxDatLength = static_cast<std::size_t>(TapeImage::kMaxBody);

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
void loadMzt(const std::string& path, TapeState& state, HeaderFields& fields,
             std::string& pathLine) {
    const std::vector<std::uint8_t> bytes =
        readFileUpTo(path, kMaxMztLength, "file too long: a tape image holds at most 64565 bytes");
    state.ImageLength = static_cast<std::int32_t>(bytes.size());
    for (std::size_t k = 0; k < bytes.size(); ++k)
        state.image.set(static_cast<std::int64_t>(k), bytes[k]);
    pathLine = path;
    HED_READ(state.image, fields);
}

// A memory dump as the body behind a default header; a file of exactly one header's length is
// taken as a header alone, and the body and its length stay as an earlier load left them.
void loadDat(const std::string& path, TapeState& state, HeaderFields& fields,
             std::string& pathLine) {
    const std::vector<std::uint8_t> bytes = readFileUpTo(
        path, kMaxDatLength, "file too long: a program body holds at most 64437 bytes");
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (length == TapeImage::kHeaderSize) {
        for (std::size_t k = 0; k < bytes.size(); ++k)
            state.image.set(static_cast<std::int64_t>(k), bytes[k]);
        pathLine = path;
    } else {
        for (std::size_t k = 0; k < bytes.size(); ++k)
            state.image.set(TapeImage::kHeaderSize + static_cast<std::int64_t>(k), bytes[k]);
        state.ImageLength = static_cast<std::int32_t>(length + TapeImage::kHeaderSize);
        fillDefaults(fields, state.BasePath, length);
        pathLine = path;
        HED_SET(fields, state.image);
    }
    HED_READ(state.image, fields);
}

void loadHex(const std::string& path, TapeState& state, HeaderFields& fields, std::string& pathLine,
             Host& host) {
    state.HexText = readHexText(path, host);
    state.ImageLength = 0;
    HEX2BIN(state.HexText, state.image, state.ImageLength, host, path);
    fillDefaults(fields, state.BasePath, state.ImageLength - TapeImage::kHeaderSize);
    pathLine = path;
    HED_SET(fields, state.image);
    HED_READ(state.image, fields);
}

}  // namespace

FileKind fileKind(const std::string& path) {
    const std::string extension = asciiLower(lastCharacters(path, kExtensionLength));
    if (extension == ".mzt")
        return FileKind::Mzt;
    if (extension == ".dat")
        return FileKind::Dat;
    if (extension == ".hex")
        return FileKind::Hex;
    return FileKind::Other;
}

void loadDroppedFile(const std::string& path, TapeState& state, HeaderFields& fields,
                     std::string& pathLine, Host& host) {
    host.showStatus("");
    const FileKind kind = fileKind(path);
    if (kind == FileKind::Other) {
        // Nothing is read, but later outputs are still named after the dropped file.
        state.BasePath = withoutLastCharacters(path, kExtensionLength);
        return;
    }

    // The load works on copies and commits only when it has run to its end, so that a failure,
    // or the window closing in the middle of a HEX load, leaves the earlier program whole.
    TapeState newState = state;
    HeaderFields newFields = fields;
    std::string newPathLine = pathLine;
    newState.BasePath = withoutLastCharacters(path, kExtensionLength);

    std::string completion;
    switch (kind) {
        case FileKind::Mzt:
            loadMzt(path, newState, newFields, newPathLine);
            completion = " MZ Tape image File load completion";
            break;
        case FileKind::Dat:
            loadDat(path, newState, newFields, newPathLine);
            completion = " MZ dat File load completion";
            break;
        case FileKind::Hex:
            loadHex(path, newState, newFields, newPathLine, host);
            completion = " Intel hex File load completion";
            break;
        case FileKind::Other:
            return;
    }

    state = std::move(newState);
    fields = std::move(newFields);
    pathLine = std::move(newPathLine);
    host.showStatus(completion);
}

}  // namespace tonemak
