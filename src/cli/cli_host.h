#pragma once

#include <cstdint>
#include <string>

#include "cli/progress_line.h"
#include "signal/wave_parameters.h"

namespace tonemak {

// Ctrl-C, a terminal that hangs up and a polite kill stop the run in order: the handler does not
// restart the system call it interrupts, so that a write blocked on a pipe ends too, and the
// output is cleaned up before the program exits. A file grown past its limit is an ordinary
// write error, and a reader of the standard output that has gone is a reason to stop, not to die.
void installSignalHandlers();

// Shows the core's status texts as one progress line on standard error, and turns a stop
// signal into an orderly stop at the next event point.
class CliHost : public SignalHost {
  public:
    CliHost(WaveParameters parameters, bool showProgress)
        : parameters_(std::move(parameters)), progress_(showProgress, 60) {}

    void showStatus(const std::string& text) override;
    // Shows the body's progress as a bar, from the figure beside the text.
    void showProgress(const std::string& text, std::int64_t done, std::int64_t total) override;
    void processEvents() override;
    const WaveParameters& waveParameters() override { return parameters_; }

    // Ends the progress line, so that what follows starts on a line of its own.
    void endLine() { progress_.end(); }

  private:
    WaveParameters parameters_;
    ProgressLine progress_;
    std::string lastText_;
    bool barShown_ = false;
    std::int64_t lastDone_ = 0;
    std::int64_t lastTotal_ = 0;
};

}  // namespace tonemak
