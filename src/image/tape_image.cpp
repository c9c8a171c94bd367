#include "image/tape_image.h"

#include "common/numeric.h"
#include "common/text.h"

namespace tonemak {

namespace {

std::string twoHex(std::uint8_t byte) {
    return hexFixed(byte, 2);
}

void storeWord(const std::string& text, TapeImage& image, std::int64_t lowIndex) {
    const std::uint16_t value = headerWord(text);
    image.set(lowIndex, static_cast<std::uint8_t>(value & 0xFF));
    image.set(lowIndex + 1, static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

// Padded to four characters on the left (or cut to its last four), each pair of characters read
// on its own as hexadecimal, so that no text can make either byte overflow.
std::uint16_t headerWord(const std::string& text) {
    std::u32string padded = U"0000" + decodeUtf8(text);
    const std::u32string d = padded.substr(padded.size() - 4);
    const std::string high = "&h" + encodeUtf8(d.substr(0, 2));
    const std::string low = "&h" + encodeUtf8(d.substr(2, 2));
    const std::uint8_t lowByte = storeByte(NumericValue(low));
    const std::uint8_t highByte = storeByte(NumericValue(high));
    return static_cast<std::uint16_t>(highByte * 256 + lowByte);
}

void HED_READ(const TapeImage& image, HeaderFields& fields) {
    using Offset = TapeHeaderOffset;
    fields.Type = twoHex(image.at(Offset::kType));
    fields.Name.clear();
    for (std::int64_t i = Offset::kName; i < Offset::kName + Offset::kNameLength; ++i) {
        const std::uint8_t byte = image.at(i);
        if (byte != 0)
            fields.Name += cp1252ToUtf8(byte);
    }
    fields.Size = twoHex(image.at(Offset::kSize + 1)) + twoHex(image.at(Offset::kSize));
    fields.LoadAdr = twoHex(image.at(Offset::kLoadAdr + 1)) + twoHex(image.at(Offset::kLoadAdr));
    fields.ExecAdr = twoHex(image.at(Offset::kExecAdr + 1)) + twoHex(image.at(Offset::kExecAdr));
}

void HED_SET(const HeaderFields& fields, TapeImage& image) {
    std::uint8_t type = 0;
    try {
        type = storeByte(NumericValue("&h" + fields.Type));
    } catch (const Error& error) {
        if (error.code() != ErrorCode::Overflow)
            throw;
        throw Error(ErrorCode::Overflow, "the Type \"" + fields.Type + "\" is above FF");
    }
    using Offset = TapeHeaderOffset;
    image.set(Offset::kType, type);

    // The name, then a carriage return and sixteen blanks as 16-bit characters: this is what
    // tapes written by earlier versions carry after a short name, so it is kept byte for byte.
    std::string s = utf8ToCp1252(fields.Name);
    s += std::string("\x0D\x00", 2);
    for (int i = 0; i < 16; ++i) s += std::string("\x20\x00", 2);
    for (std::int64_t i = 0; i < Offset::kNameLength; ++i) {
        image.set(Offset::kName + i, static_cast<std::uint8_t>(s[static_cast<std::size_t>(i)]));
    }

    storeWord(fields.Size, image, Offset::kSize);
    storeWord(fields.LoadAdr, image, Offset::kLoadAdr);
    storeWord(fields.ExecAdr, image, Offset::kExecAdr);
}

}  // namespace tonemak
