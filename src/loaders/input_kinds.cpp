#include "loaders/input_kinds.h"

#include <algorithm>

#include "common/text.h"

namespace tonemak {
namespace {

// The MIME types of the MZ files are defined in data/org.tonemak.Tonemak.mime.xml; those of
// the recordings are the desktop's own.
constexpr InputKind kInputKinds[] = {
    {".mzt", FileKind::Mzt, "application/x-sharp-mz-tape"},
    // The names most MZ software circulates under, for the same header and body.
    {".mzf", FileKind::Mzt, "application/x-sharp-mz-tape"},
    {".m12", FileKind::Mzt, "application/x-sharp-mz-tape"},
    {".dat", FileKind::Dat, "application/x-sharp-mz-dump"},
    {".hex", FileKind::Hex, "text/x-ihex"},
    {".wav", FileKind::Recording, "audio/x-wav"},
    {".flac", FileKind::Recording, "audio/flac"},
    // The sound file library takes each of these by its content, whatever the name says.
    {".ogg", FileKind::Recording, "audio/ogg"},
    {".oga", FileKind::Recording, "audio/ogg"},
    {".opus", FileKind::Recording, "audio/x-opus+ogg"},
    {".mp3", FileKind::Recording, "audio/mpeg"},
    {".aiff", FileKind::Recording, "audio/x-aiff"},
    {".aif", FileKind::Recording, "audio/x-aiff"},
};

std::vector<std::string> extensionsWhere(bool recordings) {
    std::vector<std::string> out;
    for (const InputKind& row : kInputKinds)
        if ((row.kind == FileKind::Recording) == recordings)
            out.emplace_back(row.extension);
    return out;
}

}  // namespace

std::span<const InputKind> inputKinds() {
    return kInputKinds;
}

const InputKind* inputKindOf(std::string_view path) {
    for (const InputKind& row : kInputKinds) {
        const std::size_t length = characterCount(row.extension);
        if (asciiLower(lastCharacters(path, length)) == row.extension)
            return &row;
    }
    return nullptr;
}

FileKind fileKind(std::string_view path) {
    const InputKind* row = inputKindOf(path);
    return row == nullptr ? FileKind::Other : row->kind;
}

bool isLoadableFile(std::string_view path) {
    return fileKind(path) != FileKind::Other;
}

bool isRecordingFile(std::string_view path) {
    return fileKind(path) == FileKind::Recording;
}

std::string withoutKindExtension(std::string_view path) {
    const InputKind* row = inputKindOf(path);
    if (row == nullptr)
        return std::string(path);
    return withoutLastCharacters(path, characterCount(row->extension));
}

std::vector<std::string> programExtensions() {
    return extensionsWhere(false);
}

std::vector<std::string> recordingExtensions() {
    return extensionsWhere(true);
}

std::vector<std::string> inputExtensions() {
    std::vector<std::string> out = programExtensions();
    for (std::string& extension : recordingExtensions()) out.push_back(std::move(extension));
    return out;
}

std::vector<std::string> inputMimeTypes() {
    std::vector<std::string> out;
    for (const InputKind& row : kInputKinds)
        if (std::find(out.begin(), out.end(), row.mimeType) == out.end())
            out.emplace_back(row.mimeType);
    return out;
}

}  // namespace tonemak
