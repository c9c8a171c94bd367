// A dropped file of one kind (TONEMAK_FUZZ_EXTENSION: ".mzt", ".dat" or ".hex") whose bytes are
// the fuzzer's input, loaded from memory the way the window loads a drop, over a program loaded
// before. A load may fail only with its kind's own refusals; one that succeeds must have stored
// exactly what its kind stores and nothing else.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "common/error.h"
#include "common/numeric.h"
#include "fuzz_support.h"
#include "image/tape_image.h"
#include "loaders/file_loader.h"
#include "support/fixed_host.h"
#include "support/used_state.h"

#ifndef TONEMAK_FUZZ_EXTENSION
#error "TONEMAK_FUZZ_EXTENSION must name the kind of file to load"
#endif

namespace tonemak {
namespace {

bool sameBytes(const TapeImage& a, const TapeImage& b, std::int64_t first, std::int64_t end) {
    const auto from = static_cast<std::size_t>(first);
    const auto to = static_cast<std::size_t>(end);
    return std::equal(a.bytes().begin() + from, a.bytes().begin() + to, b.bytes().begin() + from);
}

bool fileBytesAt(const TapeImage& image, std::int64_t first, const std::uint8_t* data,
                 std::size_t size) {
    return std::equal(data, data + size, image.bytes().begin() + static_cast<std::size_t>(first));
}

// What every load that ran to its end leaves behind.
void checkCommitted(const LoadResult& w, const std::string& path) {
    TONEMAK_FUZZ_CHECK(w.pathLine == path);
    TONEMAK_FUZZ_CHECK(w.state.BasePath == path.substr(0, path.size() - 4));
    HeaderFields shown;
    HED_READ(w.state.image, shown);
    TONEMAK_FUZZ_CHECK(w.fields == shown);
    TONEMAK_FUZZ_CHECK(w.state.ImageLength >= 0 && w.state.ImageLength <= TapeImage::kSize);
}

// The defaults of a dump or a HEX load, after HED_SET and HED_READ.
void checkDefaultFields(const LoadResult& w, std::int64_t bodyLength) {
    TONEMAK_FUZZ_CHECK(w.fields.Type == "01");
    TONEMAK_FUZZ_CHECK(w.fields.Size == hexFixed(bodyLength, 4));
    TONEMAK_FUZZ_CHECK(w.fields.LoadAdr == "0000");
    TONEMAK_FUZZ_CHECK(w.fields.ExecAdr == "0000");
}

void checkMzt(const LoadResult& w, const TapeState& before, const std::uint8_t* data,
              std::size_t size) {
    // A file of what a tape can carry loads, cut to what the image holds.
    TONEMAK_FUZZ_CHECK(static_cast<std::int64_t>(size) <= TapeImage::kHeaderSize + 0xFFFF);
    const auto length = std::min(static_cast<std::int64_t>(size), TapeImage::kSize);
    TONEMAK_FUZZ_CHECK(w.state.ImageLength == length);
    TONEMAK_FUZZ_CHECK(fileBytesAt(w.state.image, 0, data, static_cast<std::size_t>(length)));
    TONEMAK_FUZZ_CHECK(sameBytes(w.state.image, before.image, length, TapeImage::kSize));
    TONEMAK_FUZZ_CHECK(w.state.HexText == before.HexText);
}

void checkDat(const LoadResult& w, const TapeState& before, const std::uint8_t* data,
              std::size_t size) {
    const auto length = static_cast<std::int64_t>(size);
    TONEMAK_FUZZ_CHECK(w.state.HexText == before.HexText);
    if (length == TapeImage::kHeaderSize) {
        TONEMAK_FUZZ_CHECK(w.state.ImageLength == before.ImageLength);
        TONEMAK_FUZZ_CHECK(fileBytesAt(w.state.image, 0, data, size));
        TONEMAK_FUZZ_CHECK(sameBytes(w.state.image, before.image, 128, TapeImage::kSize));
        return;
    }
    TONEMAK_FUZZ_CHECK(length <= TapeImage::kMaxBody);
    TONEMAK_FUZZ_CHECK(w.state.ImageLength == length + TapeImage::kHeaderSize);
    TONEMAK_FUZZ_CHECK(fileBytesAt(w.state.image, TapeImage::kHeaderSize, data, size));
    TONEMAK_FUZZ_CHECK(w.state.image.at(17) == before.image.at(17));
    TONEMAK_FUZZ_CHECK(sameBytes(w.state.image, before.image, 24, 128));
    TONEMAK_FUZZ_CHECK(sameBytes(w.state.image, before.image, 128 + length, TapeImage::kSize));
    checkDefaultFields(w, length);
}

void checkHex(const LoadResult& w, const TapeState& before) {
    // A HEX load stores only below the end of its highest record, and never in the header bytes
    // that HED_SET leaves alone.
    TONEMAK_FUZZ_CHECK(w.state.ImageLength >= TapeImage::kHeaderSize);
    TONEMAK_FUZZ_CHECK(w.state.image.at(17) == before.image.at(17));
    TONEMAK_FUZZ_CHECK(sameBytes(w.state.image, before.image, 24, 128));
    TONEMAK_FUZZ_CHECK(
        sameBytes(w.state.image, before.image, w.state.ImageLength, TapeImage::kSize));
    checkDefaultFields(w, w.state.ImageLength - TapeImage::kHeaderSize);
    const std::string& text = w.state.HexText;
    TONEMAK_FUZZ_CHECK(text.find('\n') == std::string::npos);
    TONEMAK_FUZZ_CHECK(text.empty() || text.back() == '\r');
    // Bad records are named in the order of their lines, each a line of the text.
    const auto lines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\r'));
    std::int64_t previous = 0;
    for (const BadHexRecord& bad : w.badRecords) {
        TONEMAK_FUZZ_CHECK(bad.line > previous && bad.line <= std::max<std::int64_t>(lines, 1));
        TONEMAK_FUZZ_CHECK(!bad.problem.empty());
        previous = bad.line;
    }
}

}  // namespace
}  // namespace tonemak

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tonemak;
    static const std::string path = "/in/INPUT" TONEMAK_FUZZ_EXTENSION;
    static const TapeState before = tonemak::testing::usedState();
    static const FileKind kind = fileKind(path);

    FixedHost host;
    LoadResult w;
    try {
        w = loadBytes(kind, path, std::span(data, size), before, host);
    } catch (const Error& e) {
        TONEMAK_FUZZ_CHECK(e.number() == 9);
        TONEMAK_FUZZ_CHECK(e.path() == path);
        if (kind == FileKind::Mzt)
            TONEMAK_FUZZ_CHECK(size > static_cast<std::size_t>(TapeImage::kHeaderSize + 0xFFFF));
        if (kind == FileKind::Dat)
            TONEMAK_FUZZ_CHECK(size > static_cast<std::size_t>(TapeImage::kMaxBody));
        return 0;
    }
    checkCommitted(w, path);
    switch (kind) {
        case FileKind::Mzt:
            checkMzt(w, before, data, size);
            TONEMAK_FUZZ_CHECK(host.status().starts_with(" MZ Tape image File load completion"));
            TONEMAK_FUZZ_CHECK((host.status().find("(truncated: ") != std::string::npos) ==
                               (size > static_cast<std::size_t>(TapeImage::kSize)));
            break;
        case FileKind::Dat:
            checkDat(w, before, data, size);
            TONEMAK_FUZZ_CHECK(host.status() == " MZ dat File load completion");
            break;
        case FileKind::Hex:
            checkHex(w, before);
            TONEMAK_FUZZ_CHECK(host.status() == hexCompletion(w.badRecords));
            break;
        case FileKind::Recording:
        case FileKind::Other:
            fuzz::checkFailed("the target loads a .mzt, .dat or .hex file", __FILE__, __LINE__);
    }
    return 0;
}
