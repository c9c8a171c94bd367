#include "decoder/decode_report.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "image/tape_image.h"
#include "machines/mz_characters.h"
#include "signal/tape_format.h"

namespace tonemak {

const char* blockStatusText(BlockStatus status) {
    switch (status) {
        case BlockStatus::Clean:
            return "clean";
        case BlockStatus::FromCopy:
            return "from copy";
        case BlockStatus::Merged:
            return "merged";
        case BlockStatus::Failed:
            return "failed";
        case BlockStatus::Missing:
            break;
    }
    return "missing";
}

namespace {

std::string hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

unsigned word(const std::vector<std::uint8_t>& image, std::size_t low) {
    return static_cast<unsigned>(image[low]) | static_cast<unsigned>(image[low + 1]) << 8;
}

std::string seconds(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f s", value);
    return buffer;
}

std::string blockLine(const char* what, const BlockReport& block) {
    std::string line = std::string("  ") + what + ": " + blockStatusText(block.status);
    if (block.status == BlockStatus::Missing)
        return line + "\n";
    line += " at " + seconds(block.startSeconds);
    if (block.copiesRead == 2)
        line += ", two copies";
    std::string notes;
    for (std::size_t i = 0; i < block.failedAtSeconds.size(); ++i) {
        if (!notes.empty())
            notes += ", ";
        notes += (block.copiesRead == 2 ? (i == 0 ? "first copy" : "second copy") : "read") +
                 std::string(" failed at ") + seconds(block.failedAtSeconds[i]);
    }
    if (block.copiesDiffer)
        notes += (notes.empty() ? "" : ", ") +
                 std::string("the copies differ though both pass their checksum");
    if (!notes.empty())
        line += " (" + notes + ")";
    return line + "\n";
}

// The body of a program read through the fast loader: its blocks, and each that failed (the
// first block is the one with LoadAdr, Size and ExecAdr).
std::string turboLine(const DecodedProgram& program) {
    const BlockReport& body = program.body;
    std::string line = std::string("  body: ") + blockStatusText(body.status);
    if (body.status == BlockStatus::Missing)
        return line + ", no fast loader's signal after its file\n";
    const auto& blocks = program.turboBlocks;
    line += " at " + seconds(body.startSeconds) + " in the fast loader's encoding";
    if (blocks.size() > 1)
        line += ", " + std::to_string(blocks.size() - 1) +
                (blocks.size() == 2 ? " block" : " blocks") + " after the first";
    std::string failed;
    std::size_t count = 0;
    constexpr std::size_t kShown = 8;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].passed)
            continue;
        if (++count > kShown)
            continue;
        failed += failed.empty() ? "" : ", ";
        failed += i == 0
                      ? std::string("the first, of LoadAdr, Size and ExecAdr,")
                      : "block " + std::to_string(i) + " of " + std::to_string(blocks.size() - 1);
        failed += " at " + seconds(blocks[i].startSeconds);
    }
    if (count > kShown)
        failed += " and " + std::to_string(count - kShown) + " more";
    if (count > 0)
        line += " (failed: " + failed + ")";
    return line + "\n";
}

std::string baudText(const DecodedProgram& program) {
    char baud[64];
    std::snprintf(baud, sizeof baud,
                  program.fastLoader ? "fast loader, its file at %.0f baud" : "%.0f baud",
                  program.baudRate);
    return baud;
}

}  // namespace

std::string decodedName(const DecodedProgram& program) {
    const std::span<const std::uint8_t> image(program.image);
    if (image.size() < 2)
        return {};
    return mzNameForDisplay(image.subspan(1, std::min<std::size_t>(16, image.size() - 1)));
}

std::string programReport(const DecodedProgram& program) {
    std::string text;
    if (program.header.status == BlockStatus::Missing || program.image.size() < 128) {
        text = "(no header)";
    } else {
        const auto& image = program.image;
        text = decodedName(program) + ": type " + hex(image[0], 2) + ", size " +
               hex(word(image, 18), 4) + ", load " + hex(word(image, 20), 4) + ", exec " +
               hex(word(image, 22), 4);
    }
    text += ", " + baudText(program) + "\n";
    text += blockLine("header", program.header);
    text += program.fastLoader ? turboLine(program) : blockLine("body", program.body);
    return text;
}

std::string oversizeWarning(const DecodedProgram& program) {
    if (program.header.status > BlockStatus::Merged || program.image.size() < kHeaderBlockBytes)
        return {};
    const unsigned size = word(program.image, static_cast<std::size_t>(TapeHeaderOffset::kSize));
    if (size <= TapeImage::kMaxBody)
        return {};
    return "the header's Size " + hex(size, 4) + " is more than the " +
           std::to_string(TapeImage::kMaxBody) + " body bytes a Tonemak tape image holds: the " +
           std::to_string(program.image.size()) +
           " bytes the tape carried are kept, but Tonemak loads only the first " +
           std::to_string(TapeImage::kSize) + " of them, and cannot write them to a tape";
}

std::string programSummary(const DecodedProgram& program) {
    const std::string name =
        program.header.status == BlockStatus::Missing ? "(no header)" : decodedName(program);
    return name + " (" + baudText(program) + "): header " + blockStatusText(program.header.status) +
           ", body " + blockStatusText(program.body.status);
}

}  // namespace tonemak
