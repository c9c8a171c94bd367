#pragma once

#include <string>
#include <utility>

#include "signal/wave_parameters.h"

namespace tonemak {

// A signal host with fixed settings that keeps the last status text and ignores events.
class FixedSignalHost : public SignalHost {
  public:
    FixedSignalHost() = default;
    explicit FixedSignalHost(WaveParameters parameters) : parameters_(std::move(parameters)) {}

    void showStatus(const std::string& text) override { status_ = text; }
    void processEvents() override {}
    const WaveParameters& waveParameters() override { return parameters_; }

    const std::string& status() const { return status_; }
    WaveParameters& parameters() { return parameters_; }

  private:
    WaveParameters parameters_;
    std::string status_;
};

}  // namespace tonemak
