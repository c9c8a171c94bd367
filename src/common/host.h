#pragma once

#include <string>
#include <utility>

namespace tonemak {

enum class WaveShape { Sin, Square, Rectangle };

// The wave settings as the parameter panel shows them: the selected shape and the texts of
// the volume and cut-level boxes, in percent. The core reads them through NumericValue.
struct WaveParameters {
    WaveShape shape = WaveShape::Sin;
    std::string volume = "100";
    std::string cutLevel = "100";
};

// What the core needs of whoever drives it (the window, the command line, a test). The core
// never touches a widget; it calls these from inside a running load or write.
class Host {
  public:
    virtual ~Host() = default;

    // Shows a text in the status line.
    virtual void showStatus(const std::string& text) = 0;

    // Lets pending window events run. May throw Interrupted when the program is ending; the
    // operation then stops where it stands.
    virtual void processEvents() = 0;

    // The wave settings as they stand now. The core reads them once at the start of a write
    // and again after every processEvents(), the only moments at which they can change.
    virtual WaveParameters waveParameters() = 0;
};

// A host with fixed settings that keeps the last status text and ignores events.
class FixedHost : public Host {
  public:
    FixedHost() = default;
    explicit FixedHost(WaveParameters parameters) : parameters_(std::move(parameters)) {}

    void showStatus(const std::string& text) override { status_ = text; }
    void processEvents() override {}
    WaveParameters waveParameters() override { return parameters_; }

    const std::string& status() const { return status_; }
    WaveParameters& parameters() { return parameters_; }

  private:
    WaveParameters parameters_;
    std::string status_;
};

}  // namespace tonemak
