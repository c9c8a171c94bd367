#include "decoder/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/numeric.h"

namespace tonemak {
namespace {

constexpr double kWidth = 1'200;
constexpr double kLeft = 50;
constexpr double kRight = 20;
constexpr double kLevelTop = 40;
constexpr double kLevelHeight = 130;
constexpr double kBarsTop = 232;
constexpr double kBarHeight = 22;
constexpr double kHeight = 300;

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string number(double value) {
    return formatFixed(value, 1);
}

const char* statusColour(BlockStatus status) {
    switch (status) {
        case BlockStatus::Clean:
            return "#2e7d32";
        case BlockStatus::FromCopy:
            return "#1565c0";
        case BlockStatus::Merged:
            return "#ef6c00";
        case BlockStatus::Failed:
            return "#c62828";
        case BlockStatus::Missing:
            break;
    }
    return "#9e9e9e";
}

// A tick every 1, 2, 5, 10, ... seconds, about ten of them across.
double tickSeconds(double seconds) {
    for (double step : {1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0})
        if (seconds / step <= 12)
            return step;
    return 1'200;
}

}  // namespace

std::string timelineSvg(const RecordingReport& report, const std::string& title) {
    const double seconds = std::max(report.seconds, 0.01);
    const double plot = kWidth - kLeft - kRight;
    const auto x = [&](double at) { return kLeft + plot * std::clamp(at / seconds, 0.0, 1.0); };
    const double middle = kLevelTop + kLevelHeight / 2;

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) + "\" height=\"" +
           number(kHeight) + "\" viewBox=\"0 0 " + number(kWidth) + " " + number(kHeight) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + number(kLeft) + "\" y=\"22\" font-size=\"15\">" + escaped(title) +
           "</text>\n";

    for (const UnreadPart& part : report.unreadParts) {
        const double end = part.toTheEnd ? seconds : part.endSeconds;
        svg += "<rect x=\"" + number(x(part.startSeconds)) + "\" y=\"" + number(kLevelTop) +
               "\" width=\"" + number(std::max(x(end) - x(part.startSeconds), 2.0)) +
               "\" height=\"" + number(kBarsTop + kBarHeight - kLevelTop) +
               "\" fill=\"#c62828\" fill-opacity=\"0.25\"><title>could not be read: " +
               formatFixed(part.startSeconds, 2) + " s</title></rect>\n";
    }

    // The level: at most one point a pixel, each the highest of the levels it stands for.
    if (!report.levels.empty() && report.levelSeconds > 0) {
        const auto columns = static_cast<std::size_t>(plot);
        std::vector<float> peaks(columns, 0.0f);
        for (std::size_t i = 0; i < report.levels.size(); ++i) {
            const double at = (static_cast<double>(i) + 0.5) * report.levelSeconds;
            const auto column =
                static_cast<std::size_t>(std::clamp(at / seconds * static_cast<double>(columns),
                                                    0.0, static_cast<double>(columns - 1)));
            peaks[column] = std::max(peaks[column], std::min(report.levels[i], 1.0f));
        }
        std::string top;
        std::string bottom;
        for (std::size_t c = 0; c < columns; ++c) {
            const double px = kLeft + static_cast<double>(c);
            const double half = kLevelHeight / 2 * peaks[c];
            top += (c == 0 ? "M" : "L") + number(px) + "," + number(middle - half);
            bottom = "L" + number(px) + "," + number(middle + half) + bottom;
        }
        svg += "<path d=\"" + top + bottom + "Z\" fill=\"#546e7a\"/>\n";
    }
    svg += "<line x1=\"" + number(kLeft) + "\" y1=\"" + number(middle) + "\" x2=\"" +
           number(kLeft + plot) + "\" y2=\"" + number(middle) + "\" stroke=\"#b0bec5\"/>\n";

    // The time axis.
    const double axis = kLevelTop + kLevelHeight + 8;
    svg += "<line x1=\"" + number(kLeft) + "\" y1=\"" + number(axis) + "\" x2=\"" +
           number(kLeft + plot) + "\" y2=\"" + number(axis) + "\" stroke=\"#000000\"/>\n";
    const double step = tickSeconds(seconds);
    for (double at = 0; at <= seconds + 1e-9; at += step) {
        svg += "<line x1=\"" + number(x(at)) + "\" y1=\"" + number(axis) + "\" x2=\"" +
               number(x(at)) + "\" y2=\"" + number(axis + 5) + "\" stroke=\"#000000\"/>\n";
        svg += "<text x=\"" + number(x(at)) + "\" y=\"" + number(axis + 18) +
               "\" text-anchor=\"middle\">" + formatFixed(at, 0) + " s</text>\n";
    }

    // The blocks. A block's bytes take nine pulses each, a pulse and a half of the short one on
    // average, which lasts 1 / (1.5 x baud).
    for (const DecodedProgram& program : report.programs) {
        const double baud = program.baudRate > 0 ? program.baudRate : 1'200;
        const std::size_t bodyBytes = program.image.size() > 128 ? program.image.size() - 128 : 0;
        const struct {
            const char* what;
            const BlockReport& block;
            std::size_t bytes;
        } blocks[] = {{"header", program.header, 130}, {"body", program.body, bodyBytes + 2}};
        for (const auto& b : blocks) {
            if (b.block.status == BlockStatus::Missing)
                continue;
            const double start = b.block.startSeconds;
            const double length = static_cast<double>(b.bytes) * 9 / baud;
            svg += "<rect x=\"" + number(x(start)) + "\" y=\"" + number(kBarsTop) + "\" width=\"" +
                   number(std::max(x(start + length) - x(start), 3.0)) + "\" height=\"" +
                   number(kBarHeight) + "\" fill=\"" + statusColour(b.block.status) + "\"><title>" +
                   b.what + ": " + blockStatusText(b.block.status) + " at " +
                   formatFixed(start, 2) + " s</title></rect>\n";
        }
        const BlockReport& first =
            program.header.status != BlockStatus::Missing ? program.header : program.body;
        const std::string name = program.header.status == BlockStatus::Missing
                                     ? std::string("(no header)")
                                     : decodedName(program);
        svg += "<text x=\"" + number(x(first.startSeconds)) + "\" y=\"" + number(kBarsTop - 5) +
               "\">" + escaped(name) + "</text>\n";
    }

    // The legend.
    double lx = kLeft;
    for (BlockStatus status :
         {BlockStatus::Clean, BlockStatus::FromCopy, BlockStatus::Merged, BlockStatus::Failed}) {
        svg += "<rect x=\"" + number(lx) + "\" y=\"" + number(kHeight - 28) +
               "\" width=\"14\" height=\"14\" fill=\"" + statusColour(status) + "\"/>\n";
        svg += "<text x=\"" + number(lx + 20) + "\" y=\"" + number(kHeight - 16) + "\">" +
               blockStatusText(status) + "</text>\n";
        lx += 110;
    }
    if (report.damaged()) {
        svg += "<rect x=\"" + number(lx) + "\" y=\"" + number(kHeight - 28) +
               "\" width=\"14\" height=\"14\" fill=\"#c62828\" fill-opacity=\"0.25\"/>\n";
        svg += "<text x=\"" + number(lx + 20) + "\" y=\"" + number(kHeight - 16) +
               "\">could not be read</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace tonemak
