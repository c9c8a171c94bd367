// What the fast loader promises, in action: the loader, placed as the monitor would place
// it, runs in a cycle-counted Z80 against the turbo signal through a channel of each
// condition, on each clock, and must leave the program in memory and jump to ExecAdr; a
// damaged block must end in the monitor with the message on the screen and the motor
// stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fastloader/channel.h"
#include "fastloader/fast_loader.h"
#include "fastloader/loader_image.h"
#include "fastloader/mz_machine.h"
#include "fastloader/turbo_signal.h"
#include "machines/machines.h"

namespace tonemak::test {
namespace {

constexpr std::uint8_t kUntouched = 0xE5;
constexpr std::uint16_t kMonitorStack = 0x10F0;

// A program of our own making: bytes of a fixed pseudo-random sequence.
TurboProgram pseudoRandomProgram(std::uint16_t loadAdr, std::size_t size, std::uint32_t seed) {
    TurboProgram program;
    program.loadAdr = loadAdr;
    program.execAdr = static_cast<std::uint16_t>(loadAdr + 3);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        program.body.push_back(static_cast<std::uint8_t>(state >> 23));
    }
    return program;
}

struct MachineCase {
    const char* name;
    const char* machine;  // as --machine takes it
    MachineModel model;
};

const MachineCase kMachines[] = {
    {"MZ700_PAL", "mz700", {3'546'894, true}},
    {"MZ700_NTSC", "mz700", {3'579'545, true}},
    {"MZ80K", "mz80k", {2'000'000, false}},
};

struct ConditionCase {
    const char* name;
    ChannelConditions channel;
    TapeTransport transport = TapeTransport::Free;
    double tapeStart = 0;  // seconds of the signal gone before the loader runs
};

const ChannelConditions kClean{};
ChannelConditions with(ChannelConditions c, double speed, double noiseDb, double offset,
                       double lowPass, bool inverted) {
    c.speed = speed;
    c.noiseDb = noiseDb;
    c.thresholdOffset = offset;
    c.lowPassHz = lowPass;
    c.inverted = inverted;
    return c;
}

// Each margin alone, then the worst of them together.
const ConditionCase kConditions[] = {
    {"Clean", with(kClean, 1, 0, 0, 0, false)},
    {"Slow5", with(kClean, 0.95, 0, 0, 0, false)},
    {"Fast5", with(kClean, 1.05, 0, 0, 0, false)},
    {"Noise20dB", with(kClean, 1, 20, 0, 0, false)},
    {"OffsetUp20", with(kClean, 1, 0, 0.2, 0, false)},
    {"OffsetDown20", with(kClean, 1, 0, -0.2, 0, false)},
    {"LowPass5k", with(kClean, 1, 0, 0, 5000, false)},
    {"Inverted", with(kClean, 1, 0, 0, 0, true)},
    {"Deck", with(kClean, 1, 0, 0, 0, false), TapeTransport::FollowsMotor},
    {"StartedLate", with(kClean, 1, 0, 0, 0, false), TapeTransport::Free, 0.5},
    {"Fast5LowPass", with(kClean, 1.05, 0, 0, 5000, false)},
    {"Slow5LowPass", with(kClean, 0.95, 0, 0, 5000, false)},
    {"OffsetLowPass", with(kClean, 1, 0, 0.2, 5000, false)},
    {"NoiseLowPass", with(kClean, 1, 20, 0, 5000, false)},
    {"NoiseOffset", with(kClean, 1, 20, 0.2, 0, false)},
    {"Fast5Noise", with(kClean, 1.05, 20, 0, 0, false)},
    {"Fast5Offset", with(kClean, 1.05, 0, -0.2, 0, false)},
    {"InvertedOffsetLowPass", with(kClean, 1, 0, 0.2, 5000, true)},
    {"Slow5Offset", with(kClean, 0.95, 0, 0.2, 0, false)},
    {"Slow5Noise", with(kClean, 0.95, 20, 0, 0, false)},
    {"InvertedNoise", with(kClean, 1, 20, 0, 0, true)},
    {"OffsetDownLowPass", with(kClean, 1, 0, -0.2, 5000, false)},
};

struct LoadRun {
    std::optional<std::uint16_t> trap;
    double seconds = 0;
    bool motorOn = false;
    int motorToggles = 0;
    bool interruptsEnabled = false;
    std::uint16_t sp = 0;
    std::vector<std::uint8_t> memory;
};

// The monitor has loaded the loader's file and jumps to it; the tape goes on with the turbo
// signal.
LoadRun runLoader(const TurboProgram& program, const std::vector<std::uint8_t>& samples,
                  int sampleRate, const MachineCase& machineCase, const ConditionCase& condition) {
    const Machine& machine = *findMachine(machineCase.machine);
    const LoaderPlacement placement = placeLoader(program);
    const std::vector<std::uint8_t> code = loaderCode(placement, machine);
    ComparatorOutput tape(samples, sampleRate, condition.channel);
    MzMachine mz(machineCase.model, tape, condition.transport);
    mz.tapeStart = condition.tapeStart;
    auto& memory = mz.memory();
    std::fill(memory.begin(), memory.end(), kUntouched);
    std::copy(code.begin(), code.end(), memory.begin() + placement.code);
    const std::uint16_t monitor = monitorCommandLoop(machine.family);
    LoadRun run;
    run.trap = mz.run(placement.code, kMonitorStack, {program.execAdr, monitor},
                      tape.duration() / condition.channel.speed + 5);
    run.seconds = mz.seconds();
    run.motorOn = mz.motorOn();
    run.motorToggles = mz.motorToggles();
    run.interruptsEnabled = mz.interruptsEnabled();
    run.sp = mz.sp();
    run.memory.assign(memory.begin(), memory.end());
    return run;
}

// Every byte outside the program, the loader, its table and the stack as it was.
void expectOnlyProgramWritten(const LoadRun& run, const TurboProgram& program) {
    const LoaderPlacement placement = placeLoader(program);
    for (std::uint32_t a = 0x1000; a < 0x10000; ++a) {
        const bool inProgram = a >= program.loadAdr && a < program.writtenEnd();
        const bool inLoader = a >= placement.code && a < placement.code + loaderFootprint();
        const bool inTable = a >= placement.table && a < placement.table + 256u;
        const bool inStack = a >= kMonitorStack - 16u && a < kMonitorStack;
        if (!inProgram && !inLoader && !inTable && !inStack && run.memory[a] != kUntouched) {
            ADD_FAILURE() << "byte " << std::hex << a << " written";
            return;
        }
    }
}

using Param = std::tuple<MachineCase, ConditionCase, int>;

class LoaderEmulation : public ::testing::TestWithParam<Param> {};

TEST_P(LoaderEmulation, LoadsTheProgramAndJumpsToIt) {
    const auto& [machineCase, condition, rate] = GetParam();
    const TurboProgram program = pseudoRandomProgram(0x2000, 3'000, 7);
    const auto samples = turboSamples(turboSymbols(program),
                                      turboTiming(rate, findMachine(machineCase.machine)->family));
    const LoadRun run = runLoader(program, samples, rate, machineCase, condition);
    ASSERT_EQ(run.trap, program.execAdr) << "after " << run.seconds << " s";
    EXPECT_TRUE(
        std::equal(program.body.begin(), program.body.end(), run.memory.begin() + program.loadAdr));
    expectOnlyProgramWritten(run, program);
    EXPECT_FALSE(run.motorOn);
    EXPECT_EQ(run.motorToggles, 2);
    EXPECT_TRUE(run.interruptsEnabled);
    EXPECT_EQ(run.sp, kMonitorStack);
}

// The program of the speed figures, 47,616 bytes from 1200h, on each machine at 44,100
// samples a second through the harshest pair: the tape fast, the signal through the low-pass.
class FullProgram : public ::testing::TestWithParam<MachineCase> {};

TEST_P(FullProgram, LoadsInTheTimeTheSignalTakes) {
    const TurboProgram program = pseudoRandomProgram(0x1200, 47'616, 11);
    const TurboTiming timing = turboTiming(44'100, findMachine(GetParam().machine)->family);
    const auto samples = turboSamples(turboSymbols(program), timing);
    const ConditionCase condition{"Fast5LowPass", with(kClean, 1.05, 0, 0, 5000, false)};
    const LoadRun run = runLoader(program, samples, 44'100, GetParam(), condition);
    ASSERT_EQ(run.trap, program.execAdr);
    EXPECT_TRUE(
        std::equal(program.body.begin(), program.body.end(), run.memory.begin() + program.loadAdr));
    expectOnlyProgramWritten(run, program);
    // The jump comes as the signal ends, after the wait for the motor to stop.
    const double signalSeconds =
        static_cast<double>(samples.size() - static_cast<std::size_t>(timing.tailSilenceSamples)) /
        (44'100 * 1.05);
    EXPECT_NEAR(run.seconds, signalSeconds, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Machines, FullProgram, ::testing::ValuesIn(kMachines),
                         [](const auto& param) { return std::string(param.param.name); });

// A block whose sum does not match: one symbol of the program's third block changed.
class DamagedBlock : public ::testing::TestWithParam<std::tuple<MachineCase, int>> {};

TEST_P(DamagedBlock, EndsInTheMonitorWithTheMessageAndTheMotorStopped) {
    const auto& [machineCase, rate] = GetParam();
    const TurboProgram program = pseudoRandomProgram(0x3000, 2'000, 5);
    std::vector<std::uint8_t> symbols = turboSymbols(program);
    // Leader, calibration, the header block (7 + 32 symbols), two program blocks of
    // 7 + 1,024 symbols, then the third block's filler and sync: its 11th symbol.
    const std::size_t at = kLeaderCycles + kCalibrationCycles + 39 + 2 * 1'031 + 7 + 10;
    symbols[at] = static_cast<std::uint8_t>(symbols[at] ^ 1);
    const auto samples =
        turboSamples(symbols, turboTiming(rate, findMachine(machineCase.machine)->family));
    const LoadRun run = runLoader(program, samples, rate, machineCase, kConditions[0]);
    const Machine& machine = *findMachine(machineCase.machine);
    ASSERT_EQ(run.trap, monitorCommandLoop(machine.family));
    // LOAD ERROR in display codes, on the top line.
    const std::uint8_t message[] = {0x0C, 0x0F, 0x01, 0x04, 0x00, 0x05, 0x12, 0x12, 0x0F, 0x12};
    EXPECT_TRUE(std::equal(std::begin(message), std::end(message), run.memory.begin() + 0xD000));
    EXPECT_FALSE(run.motorOn);
    EXPECT_TRUE(run.interruptsEnabled);
    EXPECT_EQ(run.sp, kMonitorStack);
    // The two blocks before it are in place.
    EXPECT_TRUE(std::equal(program.body.begin(), program.body.begin() + 2 * 254,
                           run.memory.begin() + program.loadAdr));
}

INSTANTIATE_TEST_SUITE_P(Machines, DamagedBlock,
                         ::testing::Combine(::testing::ValuesIn(kMachines),
                                            ::testing::Values(44'100, 22'050)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    std::to_string(std::get<1>(param.param));
                         });

std::string paramName(const ::testing::TestParamInfo<Param>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
           std::to_string(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Conditions, LoaderEmulation,
                         ::testing::Combine(::testing::ValuesIn(kMachines),
                                            ::testing::ValuesIn(kConditions),
                                            ::testing::Values(44'100, 22'050)),
                         paramName);

}  // namespace
}  // namespace tonemak::test
