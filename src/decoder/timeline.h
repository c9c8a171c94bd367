#pragma once

// A picture of what was read from a recording: its level over time, and each program's blocks
// at their times, coloured by how they were read, so that where a tape is damaged is seen at a
// glance.

#include <string>

#include "decoder/recording.h"

namespace tonemak {

// An SVG document of the recording: the level as an outline about the middle line, a time
// axis, each header and body as a bar from where it starts for as long as its bytes take at the
// program's baud rate (green clean, blue read from its copy, orange merged, red failed), each
// program's name above its header, and the parts that could not be read shaded red.
std::string timelineSvg(const RecordingReport& report, const std::string& title);

}  // namespace tonemak
