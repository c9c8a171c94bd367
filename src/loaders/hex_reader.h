#pragma once

// Names kept as the program's documents give them (src/README.md says how): HEX2BIN, LINE_CUT,
// ImageLength, HexText.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/host.h"
#include "image/tape_image.h"

namespace tonemak {

// The bytes of a HEX file, item by item, in the HexText form (each item followed by a carriage
// return), showing "Load line =" and processing events after each item. An item ends at a
// comma or a line end (CR LF, CR or LF); every other byte, NUL included, is kept as it is.
std::string hexTextOf(std::span<const std::uint8_t> bytes, Host& host);

// Cuts the first line, up to and including its carriage return, from the front of `text`;
// the empty text when there is none (and `text` is left as it is). Copies nothing.
std::string_view LINE_CUT(std::string_view& text);

// A line of a HEX text that is no well-formed record: a start code other than a colon, a
// character that is no hexadecimal digit, a digit count that does not match its byte count, or
// a checksum that does not match its bytes. `line` counts the lines of the text from 1, as
// "Load line =" counts them; `problem` says what is wrong, for a warning.
struct BadHexRecord {
    std::int64_t line = 0;
    std::string problem;

    friend bool operator==(const BadHexRecord&, const BadHexRecord&) = default;
};

// What is wrong with one record line (without its carriage return); none for a good record.
std::optional<std::string> hexRecordProblem(std::string_view line);

// Stores the records of `text` into `image` (each data byte at its address + 128), showing
// "Convert Adr =" and processing events once per record. Fields stand at fixed character
// positions, whatever the record's checksum and digits say. Type 00 stores its bytes; 01, and
// any line that begins ":0000000", ends the conversion; 02 and 04 set the base added to the
// addresses of the records after them; 03, 05 and unknown types store nothing. ImageLength ends
// as 128 plus the end of the highest data byte stored (128 when nothing was stored). Raises
// subscript out of range (9) for a byte beyond the image, before that byte is stored. Gives the
// records read, the end record included, that are not well formed (blank lines are no records),
// so that the user can be told of a damaged file that still loads as written.
std::vector<BadHexRecord> HEX2BIN(std::string_view text, TapeImage& image,
                                  std::int32_t& ImageLength, Host& host);

// The same, naming `path`, the file the text came from, in its errors.
std::vector<BadHexRecord> HEX2BIN(std::string_view text, TapeImage& image,
                                  std::int32_t& ImageLength, Host& host, const std::string& path);

}  // namespace tonemak
