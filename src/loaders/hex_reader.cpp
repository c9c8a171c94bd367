#include "loaders/hex_reader.h"

#include <algorithm>

#include "common/error.h"
#include "common/numeric.h"
#include "common/text.h"

namespace tonemak {

namespace {

constexpr char kCarriageReturn = '\r';

// Characters `first` (counted from 1) to first + count - 1 of `line`, as many as it holds.
std::string_view mid(std::string_view line, std::size_t first, std::size_t count) {
    if (first > line.size())
        return {};
    return line.substr(first - 1, count);
}

// A field read the way every number of a record is read: "&h" and the field's characters,
// so that a field cut short or holding a non-digit reads as far as its digits go.
std::int64_t hexField(std::string_view line, std::size_t first, std::size_t count) {
    std::string text = "&h";
    text += mid(line, first, count);
    return static_cast<std::int64_t>(NumericValue(text));
}

enum RecordType : std::int64_t {
    kData = 0x00,
    kEndOfFile = 0x01,
    kExtendedSegmentAddress = 0x02,
    kExtendedLinearAddress = 0x04,
};

std::string twoDigits(unsigned value) {
    const char digits[] = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

// A character of a line as a warning can show it: printable ASCII as it is, the rest by number.
std::string shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F)
        return std::string("'") + c + "'";
    return "byte " + twoDigits(byte);
}

}  // namespace

std::optional<std::string> hexRecordProblem(std::string_view line) {
    if (line.empty() || line[0] != ':')
        return std::string("it does not begin with a colon");
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (hexDigit(line[i]) < 0) {
            return "character " + std::to_string(i + 1) + " (" + shown(line[i]) +
                   ") is no hexadecimal digit";
        }
    }
    const std::size_t digits = line.size() - 1;
    if (digits < 10)
        return "it is cut short: " + std::to_string(digits) +
               " digits, where a record has 10 "
               "or more";
    const auto byteAt = [&](std::size_t k) {
        return static_cast<unsigned>(hexDigit(line[1 + 2 * k]) * 16 + hexDigit(line[2 + 2 * k]));
    };
    const unsigned count = byteAt(0);
    const std::size_t expected = 2 * (std::size_t{count} + 5);
    if (digits != expected) {
        return "its byte count " + twoDigits(count) + " calls for " + std::to_string(expected) +
               " digits, and it holds " + std::to_string(digits);
    }
    unsigned sum = 0;
    const std::size_t checksumAt = count + 4;
    for (std::size_t k = 0; k < checksumAt; ++k) sum += byteAt(k);
    const unsigned right = (0x100 - (sum & 0xFF)) & 0xFF;
    if (byteAt(checksumAt) != right)
        return "its checksum is " + twoDigits(byteAt(checksumAt)) + ", where its bytes call for " +
               twoDigits(right);
    return std::nullopt;
}

std::string hexTextOf(std::span<const std::uint8_t> bytes, Host& host) {
    std::string items;
    items.reserve(bytes.size() + bytes.size() / 8 + 1);
    std::uint64_t n = 1;
    bool itemPending = false;  // characters read, or a comma seen, since the last item ended
    bool afterCarriageReturn = false;

    const auto endItem = [&] {
        items += kCarriageReturn;
        host.showStatus("Load line =" + std::to_string(n));
        ++n;
        host.processEvents();
        itemPending = false;
    };

    for (const std::uint8_t byte : bytes) {
        const char c = static_cast<char>(byte);
        // The line feed of a CR LF pair belongs to the line the CR ended.
        if (c == '\n' && afterCarriageReturn) {
            afterCarriageReturn = false;
            continue;
        }
        afterCarriageReturn = c == kCarriageReturn;
        if (c == kCarriageReturn || c == '\n') {
            endItem();
        } else if (c == ',') {
            endItem();
            itemPending = true;  // a comma always opens another item, empty or not
        } else {
            items += c;
            itemPending = true;
        }
    }
    if (itemPending)
        endItem();
    return items;
}

std::string_view LINE_CUT(std::string_view& text) {
    const std::size_t end = text.find(kCarriageReturn);
    if (end == std::string_view::npos)
        return {};
    const std::string_view line = text.substr(0, end + 1);
    text.remove_prefix(end + 1);
    return line;
}

std::vector<BadHexRecord> HEX2BIN(std::string_view text, TapeImage& image,
                                  std::int32_t& ImageLength, Host& host) {
    return HEX2BIN(text, image, ImageLength, host, std::string());
}

std::vector<BadHexRecord> HEX2BIN(std::string_view text, TapeImage& image,
                                  std::int32_t& ImageLength, Host& host, const std::string& path) {
    std::vector<BadHexRecord> bad;
    std::int64_t lineNumber = 0;
    // Every line the conversion reads is a record to verify, the end record included; a blank
    // line holds no record.
    const auto verify = [&](std::string_view line) {
        ++lineNumber;
        if (!line.empty() && line.back() == kCarriageReturn)
            line.remove_suffix(1);
        if (line.empty())
            return;
        if (std::optional<std::string> problem = hexRecordProblem(line))
            bad.push_back({lineNumber, std::move(*problem)});
    };
    std::string_view t = text;
    std::int64_t base = 0;
    std::int64_t bodyEnd = 0;  // just after the highest body byte stored
    ImageLength = static_cast<std::int32_t>(TapeImage::kHeaderSize);

    while (t.size() > 1) {
        const bool endRecord = t.substr(0, 8) == ":0000000";
        std::string_view line = LINE_CUT(t);
        if (line.empty()) {
            // A last line without its carriage return (never from a file: every item read gets
            // one) is still a line, rather than a cut that takes nothing and never ends.
            line = t;
            t = {};
        }
        verify(line);
        if (endRecord)
            break;
        const std::int64_t address = hexField(line, 4, 4);
        const std::int64_t count = hexField(line, 2, 2);
        const std::int64_t type = hexField(line, 8, 2);
        // An end record is never converted, whatever address it carries.
        if (type == kEndOfFile)
            break;

        host.showStatus("Convert Adr =" + cp1252TextToUtf8(mid(line, 4, 4)));
        host.processEvents();

        if (type == kExtendedSegmentAddress || type == kExtendedLinearAddress) {
            const std::int64_t value = hexField(line, 10, 2) * 256 + hexField(line, 12, 2);
            base = type == kExtendedSegmentAddress ? value * 16 : value << 16;
            continue;
        }
        if (type != kData || count == 0)
            continue;

        for (std::int64_t k = 0; k < count; ++k) {
            const std::int64_t index = base + address + TapeImage::kHeaderSize + k;
            if (index < 0 || index >= TapeImage::kSize) {
                throw Error(ErrorCode::SubscriptOutOfRange,
                            "HEX data at address " + hexText(index - TapeImage::kHeaderSize) +
                                " lies beyond the tape image",
                            path);
            }
            const auto first = static_cast<std::size_t>(10 + 2 * k);
            image.set(index, storeByte(static_cast<double>(hexField(line, first, 2))));
        }
        bodyEnd = std::max(bodyEnd, base + address + count);
        ImageLength = static_cast<std::int32_t>(TapeImage::kHeaderSize + bodyEnd);
    }
    return bad;
}

}  // namespace tonemak
