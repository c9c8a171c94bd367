// tonemak_turbo_bench: the fast loader's tape time for the program of the speed targets,
// 47,616 pseudo-random bytes loaded at 1200h, against the machines' own format at 1200 baud.
//
// TurboTapeTime/<rate>: the signal's figures. "tape_s" is the tape from the first leader to
// the program's start, "target_s" the most it may be (55 s at 44,100 samples a second, 70 s at
// 22,050; 40 s the stretch), "of_target" their ratio (at most 1), "stock_s" the same program
// in the machines' own format and "times_faster" how much sooner the program starts.
//
// TurboLoad/<machine>: the same signal played into the loader in the emulated machine; the
// loader's own part is measured in emulated T-states, from its start to its jump, and added to
// the loader's file before it ("tape_s"). The wall time of a case is how long the emulation takes.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fastloader/channel.h"
#include "fastloader/mz_machine.h"
#include "fastloader/turbo_tape.h"
#include "signal/tape_signal_writer.h"

namespace tonemak::bench {
namespace {

constexpr std::size_t kProgramBytes = 47'616;

const TapeState& speedProgram() {
    static const TapeState state = [] {
        TapeState s;
        HED_SET({"01", "SPEED", "BA00", "1200", "1200"}, s.image);
        std::uint32_t seed = 11;
        for (std::size_t i = 0; i < kProgramBytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            s.image.set(128 + static_cast<std::int64_t>(i), static_cast<std::uint8_t>(seed >> 23));
        }
        s.ImageLength = static_cast<std::int32_t>(128 + kProgramBytes);
        return s;
    }();
    return state;
}

// The machines' own format, as "Wav Out" writes it at 1200 baud: from the first leader to the
// end of the body block.
double stockSeconds() {
    const TapePlan plan = stockTapePlan(speedProgram(), false);
    const PulseLengths lengths = pulseLengths("1200");
    TapePlan before;
    before.sections.push_back(plan.sections.front());
    TapePlan withoutTail = plan;
    withoutTail.sections.pop_back();
    return static_cast<double>(signalLength(withoutTail, lengths) - signalLength(before, lengths)) /
           22'050;
}

void BM_TurboTapeTime(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        const TurboTape tape(speedProgram(), *findMachine("mz700"), rate);
        seconds = tape.secondsToStart();
        benchmark::DoNotOptimize(seconds);
    }
    const double target = rate == 44'100 ? 55 : 70;
    const double stock = stockSeconds();
    state.counters["tape_s"] = seconds;
    state.counters["target_s"] = target;
    state.counters["of_target"] = seconds / target;
    state.counters["stretch_s"] = 40;
    state.counters["stock_s"] = stock;
    state.counters["times_faster"] = stock / seconds;
}
BENCHMARK(BM_TurboTapeTime)->Arg(44'100)->Arg(22'050)->Unit(benchmark::kMillisecond);

struct Clock {
    const char* machine;
    double hz;
    bool romWaits;
};

void loadCase(benchmark::State& state, const Clock& clock) {
    const TurboTape tape(speedProgram(), *findMachine(clock.machine), 44'100);
    const TurboTiming timing = turboTiming(44'100, findMachine(clock.machine)->family);
    const std::vector<std::uint8_t> samples = turboSamples(turboSymbols(tape.program()), timing);
    const double loaderFile =
        tape.secondsToStart() -
        static_cast<double>(samples.size() - static_cast<std::size_t>(timing.tailSilenceSamples)) /
            44'100;
    double loaderSeconds = 0;
    bool loaded = false;
    for (auto _ : state) {
        test::ComparatorOutput comparator(samples, 44'100, {});
        test::MzMachine mz({clock.hz, clock.romWaits}, comparator, test::TapeTransport::Free);
        auto& memory = mz.memory();
        std::copy(tape.loaderBody().begin(), tape.loaderBody().end(),
                  memory.begin() + tape.placement().code);
        const auto trap =
            mz.run(tape.placement().code, 0x10F0, {tape.program().execAdr, 0x00AD, 0x0082},
                   comparator.duration() + 5);
        loaded = trap == tape.program().execAdr &&
                 std::equal(tape.program().body.begin(), tape.program().body.end(),
                            memory.begin() + tape.program().loadAdr);
        loaderSeconds = mz.seconds();
    }
    state.counters["tape_s"] = loaderFile + loaderSeconds;
    state.counters["loader_s"] = loaderSeconds;
    state.counters["loaded"] = loaded ? 1 : 0;
}

void BM_TurboLoadMz700Pal(benchmark::State& state) {
    loadCase(state, {"mz700", 3'546'894, true});
}
void BM_TurboLoadMz700Ntsc(benchmark::State& state) {
    loadCase(state, {"mz700", 3'579'545, true});
}
void BM_TurboLoadMz80K(benchmark::State& state) {
    loadCase(state, {"mz80k", 2'000'000, false});
}
BENCHMARK(BM_TurboLoadMz700Pal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TurboLoadMz700Ntsc)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TurboLoadMz80K)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tonemak::bench

BENCHMARK_MAIN();
