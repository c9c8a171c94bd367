#pragma once

// An MZ-80K/80A/700 as far as the fast loader meets it, around the cycle-counted Z80 of
// libz80ex: 64 KB of memory with the monitor's ROM area (which we do not have: reads give
// 0C9h and, on the MZ-700, one wait state each), the 8255 at E000h-E003h (tape input on
// port C bit 5 from a ComparatorOutput at the emulated instant, the motor toggled by
// rising edges of port C bit 3 and shown on bit 4, bits 6 and 7 changing as on the
// machine), and traps at the addresses where a run ends.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "fastloader/channel.h"

struct _z80_cpu_context;

namespace tonemak::test {

struct MachineModel {
    double clockHz = 3'546'894;
    bool romWaitStates = true;  // the MZ-700's one wait state a ROM read
};

enum class TapeTransport {
    Free,         // a player of its own: the tape moves whatever the motor does
    FollowsMotor  // the machine's own deck: the tape moves while the motor runs
};

class MzMachine {
  public:
    MzMachine(const MachineModel& model, ComparatorOutput& tape, TapeTransport transport);
    ~MzMachine();
    MzMachine(const MzMachine&) = delete;
    MzMachine& operator=(const MzMachine&) = delete;

    std::array<std::uint8_t, 65536>& memory() { return memory_; }

    // Runs from `pc` with `sp` (interrupts on, mode 1, as the monitor leaves them) until the
    // PC reaches one of `traps` or `limitSeconds` pass; gives the trap reached.
    std::optional<std::uint16_t> run(std::uint16_t pc, std::uint16_t sp,
                                     const std::vector<std::uint16_t>& traps, double limitSeconds);

    double seconds() const { return static_cast<double>(tStates_) / model_.clockHz; }
    bool motorOn() const { return motor_; }
    int motorToggles() const { return toggles_; }
    bool interruptsEnabled() const;
    std::uint16_t sp() const;
    // Seconds of tape already played when the run starts (the monitor's own work after the
    // loader's file, while a player of its own goes on).
    double tapeStart = 0;

  private:
    static std::uint8_t readMemory(_z80_cpu_context* cpu, std::uint16_t addr, int m1, void* self);
    static void writeMemory(_z80_cpu_context* cpu, std::uint16_t addr, std::uint8_t value,
                            void* self);
    static std::uint8_t readPort(_z80_cpu_context* cpu, std::uint16_t port, void* self);
    static void writePort(_z80_cpu_context* cpu, std::uint16_t port, std::uint8_t value,
                          void* self);
    static std::uint8_t interruptVector(_z80_cpu_context* cpu, void* self);

    std::uint64_t now() const;  // the T-state of the access under way
    double tapeSeconds();
    void setPortC(std::uint8_t outputs);

    MachineModel model_;
    ComparatorOutput& tape_;
    TapeTransport transport_;
    _z80_cpu_context* cpu_ = nullptr;
    std::array<std::uint8_t, 65536> memory_{};
    std::uint64_t tStates_ = 0;  // before the instruction under way
    std::uint8_t portC_ = 0;     // the outputs, bits 0 to 3
    bool motor_ = false;
    int toggles_ = 0;
    double tapeRun_ = 0;  // seconds of tape played before the motor last started
    double motorSince_ = 0;
};

}  // namespace tonemak::test
