#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/byte_sink.h"

namespace tonemak {

// An output file, created or emptied on construction the way the program always did it
// (opened for writing and closed at once, then opened again for positioned writes).
class FileSink : public ByteSink {
  public:
    // Raises the mapped file error (70, 75, 76, ...) with the path when the file cannot be
    // created, emptied or opened; nothing has been written then.
    explicit FileSink(std::string path);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;

    // Closes the file and reports a failure of the close itself (a delayed write error).
    void close();

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t fileOffset_ = 0;
};

}  // namespace tonemak
