#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/host.h"

namespace tonemak {

// ".wav" or ".flac", in any letter case: a recording to decode rather than a program to load.
bool isRecordingFile(const std::string& path);

// The instants, in microseconds after each rising edge, at which a machine family's monitor
// samples the cassette input: the ends of the range the family's monitors keep (a program loads
// only if it reads back at each), or none where the family's timing is not known, which is then
// read the decoder's own way. Families: mz80k, mz80a, mz700, mz1500 (350 and 366), mz800 (379).
std::vector<double> monitorSampleDelays(std::string_view machine);

// Decodes the recording at `path` once for each sampling instant (once the decoder's own way
// when there is none) and compares its first program with `image`, the header and the body the
// signal was written from. Returns nothing when every reading gives back exactly those bytes,
// else what went wrong first: "byte 0x0013 (header) reads 0x00, written 0x10 (sampled 366 us
// after each rising edge)", "nothing read back: no leader found", ... Raises the decoder's
// failures for a file that cannot be read.
std::string verifyRecording(const std::string& path, std::span<const std::uint8_t> image,
                            const std::vector<double>& sampleDelays, Host* host);

}  // namespace tonemak
