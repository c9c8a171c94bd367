#include "fastloader/turbo_play.h"

#include "audio/player.h"
#include "common/byte_sink.h"
#include "fastloader/turbo_tape.h"

namespace tonemak {

PlaySignal renderTurboPlaySignal(TapeState& state, const HeaderFields& fields,
                                 const Machine& machine, SignalHost& host) {
    static_assert(kTurboSampleRates[1] == kPlaySampleRate);
    HED_SET(fields, state.image);
    const TurboTape tape(state, machine, kPlaySampleRate);
    const BodyPositions body = bodyPositions(tape.plan(), tape.lengths());
    MemorySink sink;
    WavHeaderTemplate headerTemplate = tape.headerTemplate();
    writeTapePlan(tape.plan(), tape.lengths(), headerTemplate, host, sink);
    const std::vector<std::uint8_t>& file = sink.bytes();
    // Positions are 1-based file positions; the samples begin after the header.
    const std::int64_t header = std::ssize(headerTemplate.bytes());
    PlaySignal signal;
    signal.samples.assign(file.begin() + header, file.end());
    signal.bodyBegin = body.begin - 1 - header;
    signal.bodyEnd = body.end - header;
    return signal;
}

}  // namespace tonemak
