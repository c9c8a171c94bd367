#include "image/mzt_writer.h"

namespace tonemak {

std::string mztOutputPath(const TapeState& state) {
    return state.BasePath + ".mzt";
}

void writeMzt(const TapeState& state, ByteSink& sink) {
    PositionedWriter out(sink);
    try {
        for (std::int64_t i = 0; i < state.ImageLength; ++i) {
            out.put(i + 1, state.image.at(i));
        }
    } catch (const Error&) {
        out.flush();
        throw;
    }
    out.flush();
}

void writeMztFile(TapeState& state, const HeaderFields& fields, const OutputTarget& target,
                  FileLayer& layer) {
    HED_SET(fields, state.image);
    const std::optional<FileIdentity> protectedInput =
        state.loadedTapeImage ? std::nullopt : state.loadedFile;
    writeOutputFile(
        target, protectedInput, [&](ByteSink& sink) { writeMzt(state, sink); }, layer);
}

}  // namespace tonemak
