#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemak {

// An input file open for reading, closed with the object. Failures are the program's file
// errors, naming the path: a file that does not exist 53, a folder that does not exist 76, no
// permission 70, a folder where a file is expected and anything else 75. A named pipe that
// nobody writes to is opened at once and reads as empty.
class InputFile {
  public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The length of a regular file; none for a device or a pipe, whose length is known only
    // once it has been read.
    std::optional<std::int64_t> regularLength() const { return regularLength_; }

    // Reads up to `count` bytes into `buffer`; 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t count);

  private:
    std::string path_;
    int fd_ = -1;
    std::optional<std::int64_t> regularLength_;
};

// The whole file as bytes. A file longer than `limit` bytes raises subscript out of range (9)
// with `tooLong` as the detail, before anything is read when its length is known up front, and
// otherwise once the byte after the limit arrives, so that no more than limit + 1 bytes are
// ever held.
std::vector<std::uint8_t> readFileUpTo(const std::string& path, std::size_t limit,
                                       const std::string& tooLong);

}  // namespace tonemak
