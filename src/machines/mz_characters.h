#pragma once

// The character set the MZ-80K and MZ-700 monitors use for a program's Name (their manuals'
// "ASCII code", in the European machines' version): digits, capitals and most punctuation at
// their ASCII codes, lowercase letters and graphics at codes of their own. A Name is shown in
// these characters wherever Tonemak shows it outside the window's Name field.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonemak {

// The character the machine shows for `code`, or none for a control code (00 to 1F).
std::optional<char32_t> mzCharacter(std::uint8_t code);

// The code of `character` in the machine's set, or none when the machine lacks it.
std::optional<std::uint8_t> mzCode(char32_t character);

// How much of a Name to show: up to the carriage return that ends it, as the monitor shows it
// when it finds the program, or all the codes given, the return as \r.
enum class MzNameExtent { UpToReturn, Whole };

// Codes as the machine shows them, as one line of UTF-8 text: each code its character, a code
// without one (a control code) as \xNN, a carriage return as \r and a backslash as
// \\, so that no control character reaches a screen and the escapes stay unambiguous.
std::string mzNameForDisplay(std::span<const std::uint8_t> codes,
                             MzNameExtent extent = MzNameExtent::UpToReturn);

// The same for the header's Name field as HED_READ gives it (Windows-1252 characters, one a
// header byte): what the machine will show of the bytes HED_SET stores for it.
std::string mzNameFieldForDisplay(std::string_view nameField,
                                  MzNameExtent extent = MzNameExtent::Whole);

// The first character of UTF-8 `text` that the machine's set lacks, or none.
std::optional<char32_t> firstCharacterNotInMzSet(std::string_view text);

// A character as a message names it: "ä" (U+00E4); a control character by its number alone.
std::string describeCharacter(char32_t character);

// UTF-8 `text` in the machine's codes, as a Name field holds them (Windows-1252 characters, one
// a code), for --mz-name. Raises invalid property value (380) naming the first character the
// machine lacks: "the MZ character set has no "ä" (U+00E4)".
std::string mzNameField(std::string_view text);

}  // namespace tonemak
