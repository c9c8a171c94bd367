#pragma once

// Names kept as the program's documents give them (src/README.md says how): TapeImage, ImageLength,
// BasePath, HexText, HeaderFields and its five fields, HED_READ, HED_SET.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/output_file.h"

namespace tonemak {

// The in-memory MZ tape image: the 128-byte tape header, then the program body. Its size is
// 64,565 bytes, not 65,536, and every access tests its index.
class TapeImage {
  public:
    static constexpr std::int64_t kSize = 64'565;
    static constexpr std::int64_t kHeaderSize = 128;
    static constexpr std::int64_t kMaxBody = kSize - kHeaderSize;  // 64,437

    // Raises subscript out of range (9) for an index outside 0 to 64,564.
    std::uint8_t at(std::int64_t index) const {
        check(index);
        return bytes_[static_cast<std::size_t>(index)];
    }
    void set(std::int64_t index, std::uint8_t value) {
        check(index);
        bytes_[static_cast<std::size_t>(index)] = value;
    }

    const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

    friend bool operator==(const TapeImage&, const TapeImage&) = default;

  private:
    static void check(std::int64_t index) {
        if (index < 0 || index >= kSize)
            throw Error(ErrorCode::SubscriptOutOfRange);
    }

    std::array<std::uint8_t, kSize> bytes_{};
};

// Where the header's fields lie in its 128 bytes, the same on tape and in a tape image file;
// the 16-bit fields low byte first.
struct TapeHeaderOffset {
    static constexpr std::int64_t kType = 0;
    static constexpr std::int64_t kName = 1;  // the 16 bytes that HED_SET fills; 17 is left alone
    static constexpr std::int64_t kNameLength = 16;
    static constexpr std::int64_t kSize = 18;
    static constexpr std::int64_t kLoadAdr = 20;
    static constexpr std::int64_t kExecAdr = 22;
};

// The five header texts, shown in the window's header fields, as UTF-8.
struct HeaderFields {
    std::string Type;
    std::string Name;
    std::string Size;
    std::string LoadAdr;
    std::string ExecAdr;

    friend bool operator==(const HeaderFields&, const HeaderFields&) = default;
};

// The data a load fills and the writers read, owned by the window for the whole run.
struct TapeState {
    TapeImage image;
    std::int32_t ImageLength = 0;  // bytes of the image in use from index 0, header included
    std::string BasePath;          // last dropped path less its last four characters
    std::string HexText;           // the last ".hex" file's items, each ended by a carriage return
    // The file the last load read, which no output may overwrite unless it saves a tape image
    // over a tape image (saving edits back).
    std::optional<FileIdentity> loadedFile;
    bool loadedTapeImage = false;

    // The same program, under the same names; where it was loaded from is not compared.
    friend bool operator==(const TapeState& a, const TapeState& b) {
        return a.image == b.image && a.ImageLength == b.ImageLength && a.BasePath == b.BasePath &&
               a.HexText == b.HexText;
    }
};

// Header bytes to fields: Type as two hex digits, Name one character a byte (a zero byte adds
// nothing), Size, LoadAdr and ExecAdr as four hex digits, high byte first. Cannot fail.
void HED_READ(const TapeImage& image, HeaderFields& fields);

// The value HED_SET stores for the text of a 16-bit field (Size, LoadAdr, ExecAdr).
std::uint16_t headerWord(const std::string& text);

// Fields to header bytes 0, 1 to 16 and 18 to 23; nothing else of the image is touched.
// Raises overflow (6) for a Type above FF, naming the Type's text, before any byte is stored.
void HED_SET(const HeaderFields& fields, TapeImage& image);

}  // namespace tonemak
