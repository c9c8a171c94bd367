#pragma once

#include <string>

#include "common/host.h"
#include "image/tape_image.h"

namespace tonemak {

enum class FileKind { Mzt, Dat, Hex, Other };

// The kind of a path by its last four characters, in any letter case.
FileKind fileKind(const std::string& path);

// The drop of one file, as the window's drop handler runs it: clears the status line, loads
// the file by its kind, sets the path line and the header fields and shows the completion
// message. A load that fails changes nothing (state, fields and path line keep what they held)
// and raises the error; a file of another kind only replaces BasePath.
void loadDroppedFile(const std::string& path, TapeState& state, HeaderFields& fields,
                     std::string& pathLine, Host& host);

}  // namespace tonemak
