#pragma once

// Names kept as the program's documents give them (src/README.md says how): HED_SET, ImageLength,
// BasePath.

#include <string>

#include "common/byte_sink.h"
#include "common/output_file.h"
#include "image/tape_image.h"

namespace tonemak {

// BasePath and ".mzt".
std::string mztOutputPath(const TapeState& state);

// Writes the image bytes 0 to ImageLength - 1 into the sink, in order, each index tested
// first: an ImageLength beyond the image writes its 64,565 bytes and then raises subscript
// out of range (9). The bytes written before a failure are flushed to the sink.
void writeMzt(const TapeState& state, ByteSink& sink);

// "MZT Out": HED_SET from the fields, then the image written to `target` by the file convention
// of writeOutputFile. Raises overflow (6) from HED_SET before the output is touched; the mapped
// file error when the output cannot be written, and subscript out of range (9) as writeMzt does,
// both with the destination left as it was. A tape image may be saved over the tape image it was
// loaded from; over any other loaded input it is refused (75).
void writeMztFile(TapeState& state, const HeaderFields& fields, const OutputTarget& target,
                  FileLayer& layer = systemFileLayer());

}  // namespace tonemak
