#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

namespace tonemak {

// One line of progress on standard error, written over itself until it ends: for the
// conversion's status texts and for the play's position alike.
class ProgressLine {
  public:
    static constexpr int kBarCells = 30;

    ProgressLine(bool shown, int width) : shown_(shown), width_(width) {}
    ~ProgressLine() { end(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // "[####      ]" with `filled` of its cells filled (clamped to the bar).
    static std::string bar(int filled) {
        const auto cells = static_cast<std::size_t>(std::clamp(filled, 0, kBarCells));
        return "[" + std::string(cells, '#') +
               std::string(static_cast<std::size_t>(kBarCells) - cells, ' ') + "]";
    }

    // Shows `line` in place of the last one; the same line again writes nothing.
    void show(const std::string& line) {
        if (!shown_ || line == last_)
            return;
        last_ = line;
        std::fprintf(stderr, "\r%-*.*s", width_, width_, line.c_str());
        std::fflush(stderr);
        open_ = true;
    }

    // Ends the line, so that what follows starts on a line of its own.
    void end() {
        if (open_)
            std::fputc('\n', stderr);
        open_ = false;
    }

  private:
    bool shown_;
    int width_;
    bool open_ = false;
    std::string last_;
};

}  // namespace tonemak
