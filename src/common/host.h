#pragma once

#include <cstdint>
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

    // A status text that gives a figure, with that figure as a number beside it, so that no host
    // reads it back out of the text: `done` out of `total` (0 <= done <= total, total > 0). The
    // body's "Data body preparation = 6.5%" comes with 65 out of 1,000, the tenths of a percent
    // that the text shows, rounded as it is: 100.0 * done / total is the very double that the
    // text's figure reads as. A host without a bar shows the text alone, as showStatus does.
    virtual void showProgress(const std::string& text, std::int64_t done, std::int64_t total) {
        static_cast<void>(done);
        static_cast<void>(total);
        showStatus(text);
    }

    // Lets pending window events run. May throw Interrupted when the program is ending; the
    // operation then stops where it stands.
    virtual void processEvents() = 0;
};

}  // namespace tonemak
