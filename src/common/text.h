#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tonemak {

// Texts are UTF-8 inside the program. The tape header's Name is stored in the 8-bit code
// page the program has always used for it, Windows-1252, whatever the system's locale.

// The character of one Windows-1252 byte, as UTF-8. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) give the control character of the same number,
// so that every byte comes back as itself.
std::string cp1252ToUtf8(std::uint8_t byte);

// A UTF-8 text in Windows-1252, one byte a character. A character the code page cannot
// hold, or a byte that is not valid UTF-8, becomes '?'.
std::string utf8ToCp1252(std::string_view text);

// A text in Windows-1252 bytes shown as UTF-8 (each byte one character).
std::string cp1252TextToUtf8(std::string_view bytes);

// UTF-8 as a sequence of code points and back; an invalid byte decodes as U+FFFD.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

// The number of characters of a UTF-8 text, and the text less its last `count` characters
// (empty when it has no more than that).
std::size_t characterCount(std::string_view text);
std::string withoutLastCharacters(std::string_view text, std::size_t count);
std::string lastCharacters(std::string_view text, std::size_t count);

// ASCII-only lower-casing, for comparing extensions.
std::string asciiLower(std::string_view text);

// Items as one list in words: "a", "a or b", "a, b or c" (with "and" likewise).
std::string wordList(const std::vector<std::string>& items, std::string_view conjunction);

// Items with `separator` between each two: "a, b, c".
std::string joined(const std::vector<std::string>& items, std::string_view separator);

}  // namespace tonemak
