#pragma once

// Names kept as the program's documents give them (src/README.md says how): ImageLength, BasePath,
// HexText, HED_READ, HED_SET.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/host.h"
#include "image/tape_image.h"
#include "loaders/hex_reader.h"
#include "loaders/input_kinds.h"

namespace tonemak {

// What a load makes of the program held before it. The caller takes it over whole or, when the
// load fails, not at all.
struct LoadResult {
    TapeState state;       // the image, its length, BasePath and HexText after the load
    HeaderFields fields;   // the header fields to show: the new header bytes as HED_READ reads them
    std::string pathLine;  // the loaded file's path, for the line above the header fields
    std::vector<BadHexRecord> badRecords;  // a HEX file's records that are not well formed
};

// The completion message of a HEX load: " Intel hex File load completion", followed, when some
// records are not well formed, by their count and the first one's line, so that a damaged file
// does not load silently: " Intel hex File load completion (2 records with a wrong checksum,
// first at line 17)". A record whose digits are wrong has no right checksum either, so the one
// wording covers both.
std::string hexCompletion(const std::vector<BadHexRecord>& badRecords);

// A load of `bytes`, the contents of the file at `path` of the kind `kind` (not Other), into a
// copy of `current`: the image as the file gives it, BasePath the path less its extension, the
// fields from the new header; "Load line =" and "Convert Adr =" progress while a HEX text is read
// and converted, and the completion message last. `path` names the file in errors, BasePath and
// the default Name; nothing is read from it. A recording shows "Decoding recording = 12.3%" as
// it is decoded and then " Recording load completion: " with the program's one-line report, and
// how many more programs the recording holds. Raises subscript out of range (9) for a file too
// long for the image or HEX data beyond it, or a program from a recording too long for it, out
// of memory (7) for a HEX text beyond the bound the file reader sets, and invalid file format
// (321) for a recording that is no sound file or holds no readable program, saying how far
// reading got; Interrupted from the host's event processing passes through.
LoadResult loadBytes(FileKind kind, const std::string& path, std::span<const std::uint8_t> bytes,
                     const TapeState& current, Host& host);

// The load of the file at `path` by its kind, for a drop on the window, a file named on the
// window's command line and each input of tonemak-cli: clears the status line and loads the file.
// A file of no kind that loads is no error and gives nothing, so that what the window holds,
// BasePath included, stays as it was. Raises the file errors of the read (an input that is not a
// regular file: 75), those of loadBytes, and out of memory (7) for a HEX file larger than 16 MiB,
// before it is read. A recording is decoded as it is read, never held whole.
std::optional<LoadResult> loadFile(const std::string& path, const TapeState& current, Host& host);

}  // namespace tonemak
