#pragma once

#include <string>

#include "common/byte_sink.h"
#include "image/tape_image.h"

namespace tonemak {

// BasePath and ".mzt".
std::string mztOutputPath(const TapeState& state);

// Writes the image bytes 0 to ImageLength - 1 into the sink, in order, each index tested
// first: an ImageLength beyond the image writes its 64,565 bytes and then raises subscript
// out of range (9). The bytes written before a failure are flushed to the sink.
void writeMzt(const TapeState& state, ByteSink& sink);

// "MZT Out": HED_SET from the fields, then the file at `path` created or emptied and written.
// Raises overflow (6) from HED_SET before the file is touched, the mapped file error when the
// file cannot be created, and subscript out of range (9) as writeMzt does.
void writeMztFile(TapeState& state, const HeaderFields& fields, const std::string& path);

}  // namespace tonemak
