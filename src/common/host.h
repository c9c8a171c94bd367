#pragma once

#include <string>

namespace tonemak {

// What every operation of the core needs of whoever drives it (the window, the command line, a
// test): a place for progress and a chance to let pending events run. The core never touches a
// widget; it calls these from inside a running load or write.
class Host {
  public:
    virtual ~Host() = default;

    // Shows a text in the status line.
    virtual void showStatus(const std::string& text) = 0;

    // Lets pending window events run. May throw Interrupted when the program is ending; the
    // operation then stops where it stands.
    virtual void processEvents() = 0;
};

}  // namespace tonemak
