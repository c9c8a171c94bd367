#pragma once

// The files Tonemak takes, in one table: the loaders find a file's kind in it, and the help
// texts of both programs and the desktop's list of types are made from it. A new extension of a
// kind that loads already is one more row; a new kind is a row and a branch in loadBytes.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonemak {

// Recording: a recording of a tape, anything the sound file library reads, decoded into the
// image of its first readable program.
enum class FileKind { Mzt, Dat, Hex, Recording, Other };

struct InputKind {
    std::string_view extension;  // lower case, with its dot: ".mzt"
    FileKind kind;
    std::string_view mimeType;  // as the desktop names the type: "application/x-sharp-mz-tape"
};

// Every input kind, programs first, each kind's commonest extension first.
std::span<const InputKind> inputKinds();

// The row whose extension ends `path`, in any letter case; nullptr for a path of no kind that
// loads.
const InputKind* inputKindOf(std::string_view path);

// The kind of a path by its extension, in any letter case; Other for a path of no kind that
// loads.
FileKind fileKind(std::string_view path);

// True when a load of `path` would load something, so that a drag that carries no such file can
// be refused before it is dropped.
bool isLoadableFile(std::string_view path);

// A recording to decode rather than a program to load.
bool isRecordingFile(std::string_view path);

// `path` less the extension that gives its kind; `path` itself when it has none.
std::string withoutKindExtension(std::string_view path);

// The extensions of programs (every kind but Recording) or of recordings, in table order:
// ".mzt", ".mzf", ... for the help texts.
std::vector<std::string> programExtensions();
std::vector<std::string> recordingExtensions();
std::vector<std::string> inputExtensions();  // both, programs first

// The desktop's MIME types of all the kinds, in table order, each once.
std::vector<std::string> inputMimeTypes();

}  // namespace tonemak
