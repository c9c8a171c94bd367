#include "fastloader/mz_machine.h"

#include <z80ex/z80ex.h>

namespace tonemak::test {

MzMachine::MzMachine(const MachineModel& model, ComparatorOutput& tape, TapeTransport transport)
    : model_(model), tape_(tape), transport_(transport) {
    cpu_ = z80ex_create(readMemory, this, writeMemory, this, readPort, this, writePort, this,
                        interruptVector, this);
}

MzMachine::~MzMachine() {
    z80ex_destroy(cpu_);
}

std::uint64_t MzMachine::now() const {
    return tStates_ + static_cast<std::uint64_t>(z80ex_op_tstate(cpu_));
}

double MzMachine::tapeSeconds() {
    const double t = static_cast<double>(now()) / model_.clockHz;
    if (transport_ == TapeTransport::Free)
        return tapeStart + t;
    return tapeStart + (motor_ ? tapeRun_ + (t - motorSince_) : tapeRun_);
}

void MzMachine::setPortC(std::uint8_t outputs) {
    const bool wasHigh = (portC_ & 0x08) != 0;
    portC_ = outputs & 0x0F;
    if (!wasHigh && (portC_ & 0x08) != 0) {
        const double t = static_cast<double>(now()) / model_.clockHz;
        if (motor_)
            tapeRun_ += t - motorSince_;
        else
            motorSince_ = t;
        motor_ = !motor_;
        ++toggles_;
    }
}

std::uint8_t MzMachine::readMemory(Z80EX_CONTEXT* cpu, Z80EX_WORD addr, int, void* self) {
    auto& m = *static_cast<MzMachine*>(self);
    if (addr < 0x1000) {
        if (m.model_.romWaitStates)
            z80ex_w_states(cpu, 1);
        return 0xC9;
    }
    if (addr == 0xE002) {
        const std::uint64_t t = m.now();
        std::uint8_t value = m.portC_;
        if (m.motor_)
            value |= 0x10;
        if (m.tape_.levelAt(m.tapeSeconds()))
            value |= 0x20;
        // The cursor timer and the vertical blanking, which the loader must mask.
        if ((t / 1'000'003) % 2 == 1)
            value |= 0x40;
        if ((t % 71'000) < 12'000)
            value |= 0x80;
        return value;
    }
    if (addr >= 0xE000 && addr <= 0xE003)
        return 0xFF;
    return m.memory_[addr];
}

void MzMachine::writeMemory(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* self) {
    auto& m = *static_cast<MzMachine*>(self);
    if (addr < 0x1000)
        return;
    if (addr == 0xE002) {
        m.setPortC(value);
        return;
    }
    if (addr == 0xE003) {
        if ((value & 0x80) == 0) {  // bit set/reset of port C
            const int bit = (value >> 1) & 7;
            if (bit < 4) {
                const std::uint8_t mask = static_cast<std::uint8_t>(1 << bit);
                m.setPortC((value & 1) ? (m.portC_ | mask) : (m.portC_ & ~mask));
            }
        }
        return;
    }
    if (addr >= 0xE000 && addr <= 0xE003)
        return;
    m.memory_[addr] = value;
}

std::uint8_t MzMachine::readPort(Z80EX_CONTEXT*, Z80EX_WORD, void*) {
    return 0xFF;
}
void MzMachine::writePort(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
std::uint8_t MzMachine::interruptVector(Z80EX_CONTEXT*, void*) {
    return 0xFF;
}

std::optional<std::uint16_t> MzMachine::run(std::uint16_t pc, std::uint16_t sp,
                                            const std::vector<std::uint16_t>& traps,
                                            double limitSeconds) {
    z80ex_reset(cpu_);
    z80ex_set_reg(cpu_, regPC, pc);
    z80ex_set_reg(cpu_, regSP, sp);
    z80ex_set_reg(cpu_, regIM, 1);
    z80ex_set_reg(cpu_, regIFF1, 1);
    z80ex_set_reg(cpu_, regIFF2, 1);
    const auto limit = static_cast<std::uint64_t>(limitSeconds * model_.clockHz);
    while (tStates_ < limit) {
        const auto at = static_cast<std::uint16_t>(z80ex_get_reg(cpu_, regPC));
        for (std::uint16_t trap : traps)
            if (at == trap && z80ex_last_op_type(cpu_) == 0)
                return trap;
        tStates_ += static_cast<std::uint64_t>(z80ex_step(cpu_));
    }
    return std::nullopt;
}

bool MzMachine::interruptsEnabled() const {
    return z80ex_get_reg(cpu_, regIFF1) != 0;
}
std::uint16_t MzMachine::sp() const {
    return static_cast<std::uint16_t>(z80ex_get_reg(cpu_, regSP));
}

}  // namespace tonemak::test
