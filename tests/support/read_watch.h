#pragma once

#include <string>

namespace tonemak::testing {

// Tells whether a file was opened, and whether any of its contents were read, while the watch
// ran: the proof that a file too long to load was refused without being read. Needs neither
// GoogleTest nor Qt, so that every test suite can use it. Throws std::runtime_error when the
// system's file watching cannot be had.
class ReadWatch {
  public:
    explicit ReadWatch(const std::string& path);
    ~ReadWatch();
    ReadWatch(const ReadWatch&) = delete;
    ReadWatch& operator=(const ReadWatch&) = delete;

    bool opened();  // the file was opened since the watch began
    bool read();    // some of its contents were read since the watch began

  private:
    void collect();

    int fd_ = -1;
    bool opened_ = false;
    bool read_ = false;
};

}  // namespace tonemak::testing
