#pragma once

// The whole signal of a program for the fast loader, as a tape plan (signal/tape_plan.h) for
// the writer: the loader's file in the machines' own format at the machine's baud rate, with
// no more leader than the monitor needs, then the program in the loader's encoding.

#include <array>
#include <cstdint>
#include <vector>

#include "fastloader/fast_loader.h"
#include "fastloader/turbo_signal.h"
#include "machines/machines.h"
#include "signal/tape_plan.h"
#include "signal/tape_signal_writer.h"

namespace tonemak {

// The loader file's leaders and silences, in seconds or pulses of the machines' format. The
// monitor waits about two seconds for the motor before it looks for the header's leader, and
// again before the body's, then needs some 100 short pulses before each tape mark: the
// silence and leader before each block last longer than that wait.
constexpr double kTurboSilenceBeforeHeaderSeconds = 2.0;
constexpr std::int32_t kTurboHeaderLeaderPulses = 900;
constexpr double kTurboSilenceBeforeBodySeconds = 0.5;
constexpr std::int32_t kTurboBodyLeaderPulses = 3'600;

// A program's turbo signal and all that its plan refers to: the plan is made over the data
// held here, so the object stays where it is made.
class TurboTape {
  public:
    // The tape of the program in `state` for `machine` (which supports the fast loader), at
    // `sampleRate` samples a second (44,100 or 22,050). Raises 380 with the reason for a
    // program that the fast loader does not take (turboProgram) and for a rate it is not
    // written at (turboTiming).
    TurboTape(const TapeState& state, const Machine& machine, int sampleRate);
    TurboTape(const TurboTape&) = delete;
    TurboTape& operator=(const TurboTape&) = delete;

    const TapePlan& plan() const { return plan_; }
    const PulseLengths& lengths() const { return lengths_; }
    int sampleRate() const { return timing_.sampleRate; }
    // A WAV header at the signal's rate.
    WavHeaderTemplate headerTemplate() const;

    const TurboProgram& program() const { return program_; }
    const LoaderPlacement& placement() const { return placement_; }
    // The loader's file as the monitor loads it: its 128 header bytes and its body.
    const std::array<std::uint8_t, 128>& loaderHeader() const { return loaderHeader_; }
    const std::vector<std::uint8_t>& loaderBody() const { return loaderBody_; }

    // Seconds of tape from the first leader to the program's start: to the end of the
    // turbo signal's last cycle, where the loader stops the motor and jumps.
    double secondsToStart() const;
    // Seconds of the whole signal, its silences included.
    double totalSeconds() const;

  private:
    TurboProgram program_;
    LoaderPlacement placement_;
    TurboTiming timing_;
    PulseLengths lengths_;
    std::array<std::uint8_t, 128> loaderHeader_{};
    std::vector<std::uint8_t> loaderBody_;
    std::vector<std::uint8_t> turboSamples_;
    TapePlan plan_;
};

}  // namespace tonemak
