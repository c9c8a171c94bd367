#include "image/tape_image.h"

#include "common/numeric.h"
#include "common/text.h"

namespace tonemak {

namespace {

std::string twoHex(std::uint8_t byte) {
    return hexFixed(byte, 2);
}

// One 16-bit field from its text: padded to four characters on the left (or cut to its last
// four), each pair of characters read on its own as hexadecimal.
void storeWord(const std::string& text, TapeImage& image, std::int64_t lowIndex) {
    std::u32string padded = U"0000" + decodeUtf8(text);
    const std::u32string d = padded.substr(padded.size() - 4);
    const std::string high = "&h" + encodeUtf8(d.substr(0, 2));
    const std::string low = "&h" + encodeUtf8(d.substr(2, 2));
    image.set(lowIndex, storeByte(NumericValue(low)));
    image.set(lowIndex + 1, storeByte(NumericValue(high)));
}

}  // namespace

void HED_READ(const TapeImage& image, HeaderFields& fields) {
    fields.Type = twoHex(image.at(0));
    fields.Name.clear();
    for (std::int64_t i = 1; i <= 16; ++i) {
        const std::uint8_t byte = image.at(i);
        if (byte != 0)
            fields.Name += cp1252ToUtf8(byte);
    }
    fields.Size = twoHex(image.at(19)) + twoHex(image.at(18));
    fields.LoadAdr = twoHex(image.at(21)) + twoHex(image.at(20));
    fields.ExecAdr = twoHex(image.at(23)) + twoHex(image.at(22));
}

void HED_SET(const HeaderFields& fields, TapeImage& image) {
    const std::uint8_t type = storeByte(NumericValue("&h" + fields.Type));
    image.set(0, type);

    // The name, then a carriage return and sixteen blanks as 16-bit characters: this is what
    // tapes written by earlier versions carry after a short name, so it is kept byte for byte.
    std::string s = utf8ToCp1252(fields.Name);
    s += std::string("\x0D\x00", 2);
    for (int i = 0; i < 16; ++i) s += std::string("\x20\x00", 2);
    for (std::int64_t i = 1; i <= 16; ++i) {
        image.set(i, static_cast<std::uint8_t>(s[static_cast<std::size_t>(i - 1)]));
    }

    storeWord(fields.Size, image, 18);
    storeWord(fields.LoadAdr, image, 20);
    storeWord(fields.ExecAdr, image, 22);
}

}  // namespace tonemak
