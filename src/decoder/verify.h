#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/host.h"

namespace tonemak {

// Decodes the recording at `path` once for each sampling instant (once the decoder's own way
// when there is none) and compares its first program with `image`, the header and the body the
// signal was written from. Returns nothing when every reading gives back exactly those bytes,
// else what went wrong first: "byte 0x0013 (header) reads 0x00, written 0x10 (sampled 366 us
// after each rising edge)", "nothing read back: no leader found", ... Raises the decoder's
// failures for a file that cannot be read.
std::string verifyRecording(const std::string& path, std::span<const std::uint8_t> image,
                            const std::vector<double>& sampleDelays, Host* host);

// The same for a recording of several programs one after the other: every program read back,
// in order, compared with `images`, each the header and body its signal was written from.
// Returns nothing when all read back so, else the first difference: "read back 1 programs of the
// 2 written", "program 2: byte 0x0004 of the body reads 0x00, written 0x41", "program 1 ...",
// with the sampling instant as above.
std::string verifyRecordingPrograms(const std::string& path,
                                    const std::vector<std::vector<std::uint8_t>>& images,
                                    const std::vector<double>& sampleDelays, Host* host);

}  // namespace tonemak
