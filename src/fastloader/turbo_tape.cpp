#include "fastloader/turbo_tape.h"

#include <cmath>

#include "signal/tape_format.h"

namespace tonemak {

namespace {

TapeSection leaderSection(std::int32_t shortPulses, const TapeLeader& mark) {
    return {"Start pulse preparation", PulseRunList{{{PulseKind::Short, shortPulses},
                                                     {PulseKind::Long, mark.markLongPulses},
                                                     {PulseKind::Short, mark.markShortPulses}}}};
}

}  // namespace

TurboTape::TurboTape(const TapeState& state, const Machine& machine, int sampleRate)
    : program_(turboProgram(state)),
      placement_(placeLoader(program_)),
      timing_(turboTiming(sampleRate, machine.family)) {
    // The machine's baud rate at this sample rate, by the writer's own formula.
    const double shortPulse = sampleRate / (machine.baudRate * 1.5);
    lengths_ = {shortPulse, kLongPulseInShortPulses * shortPulse};

    loaderBody_ = loaderCode(placement_, machine);
    loaderHeader_[0] = 0x01;
    for (std::size_t i = 1; i <= 17; ++i)  // the program's name, as its own header has it
        loaderHeader_[i] = state.image.at(static_cast<std::int64_t>(i));
    const auto putWord = [this](std::size_t at, std::uint32_t value) {
        loaderHeader_[at] = static_cast<std::uint8_t>(value & 0xFF);
        loaderHeader_[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    };
    putWord(static_cast<std::size_t>(TapeHeaderOffset::kSize),
            static_cast<std::uint32_t>(loaderBody_.size()));
    putWord(static_cast<std::size_t>(TapeHeaderOffset::kLoadAdr), placement_.code);
    putWord(static_cast<std::size_t>(TapeHeaderOffset::kExecAdr), placement_.code);

    turboSamples_ = turboSamples(turboSymbols(program_), timing_);

    const auto seconds = [sampleRate](double s) {
        return Silence{static_cast<std::int32_t>(std::lround(s * sampleRate))};
    };
    std::vector<TapeSection>& s = plan_.sections;
    s.push_back({"Space preparation", seconds(kTurboSilenceBeforeHeaderSeconds)});
    s.push_back(leaderSection(kTurboHeaderLeaderPulses, kHeaderLeader));
    s.push_back({"Header preparation", ByteBlock{loaderHeader_, kHeaderBlockBytes}});
    s.push_back({"Space preparation", seconds(kTurboSilenceBeforeBodySeconds)});
    s.push_back(leaderSection(kTurboBodyLeaderPulses, kBodyLeader));
    s.push_back({"Data body preparation",
                 ByteBlock{loaderBody_, static_cast<std::int64_t>(loaderBody_.size())}});
    s.push_back({"Fast loader preparation", SampleRun{turboSamples_}});
}

WavHeaderTemplate TurboTape::headerTemplate() const {
    return WavHeaderTemplate(static_cast<std::uint32_t>(timing_.sampleRate));
}

double TurboTape::totalSeconds() const {
    return static_cast<double>(signalLength(plan_, lengths_) - 44) / timing_.sampleRate;
}

double TurboTape::secondsToStart() const {
    TapePlan before;
    before.sections.push_back(plan_.sections.front());
    const std::int64_t leaderStart = signalLength(before, lengths_);
    const std::int64_t end = signalLength(plan_, lengths_) - timing_.tailSilenceSamples;
    return static_cast<double>(end - leaderStart) / timing_.sampleRate;
}

}  // namespace tonemak
