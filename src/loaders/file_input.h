#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace tonemak {

// A regular input file open for reading, closed with the object. Failures are the program's file
// errors, naming the path: a file that does not exist 53, a folder that does not exist 76, no
// permission 70, anything else 75. An input that is not a regular file (a folder, a named pipe,
// a device, a socket) is refused at once with 75 and a text that says what it is: a pipe or a
// device could hold the open or the reads for ever, or never end.
class InputFile {
  public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The file's length when it was opened; it may still grow or shrink while it is read.
    std::int64_t length() const { return length_; }

    // Reads up to `count` bytes into `buffer`; 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t count);

  private:
    std::string path_;
    int fd_ = -1;
    std::int64_t length_ = 0;
};

// The failure of a file longer than a reader's limit: given the length the file had when it was
// opened, or none when it grew past the limit while it was read.
using TooLongError = std::function<Error(std::optional<std::int64_t> length)>;

// The whole file as bytes. A file longer than `limit` bytes raises tooLong(its length) before
// anything is read; one that grows past the limit while it is read stops being read there and
// raises tooLong(none), so that no more than limit + 1 bytes are ever held.
std::vector<std::uint8_t> readFileUpTo(const std::string& path, std::size_t limit,
                                       const TooLongError& tooLong);

}  // namespace tonemak
