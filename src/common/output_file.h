#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "common/byte_sink.h"

namespace tonemak {

// A file's identity on its device, to tell whether two paths name one file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file that `path` names, links followed; none when it cannot be had.
std::optional<FileIdentity> identityOf(const std::string& path);

// The system calls that an output makes on its file, one function each, so that a test can make
// any one of them fail. Each returns what the system call returns, with errno set on failure.
class FileLayer {
  public:
    virtual ~FileLayer() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t pwrite(int fd, const void* bytes, std::size_t count, off_t offset);
    virtual ssize_t write(int fd, const void* bytes, std::size_t count);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
};

// The operating system's own calls.
FileLayer& systemFileLayer();

// Where an output goes: a file by its path, or the standard output.
struct OutputTarget {
    OutputTarget(std::string filePath) : path(std::move(filePath)) {}  // a path is a target
    OutputTarget(const char* filePath) : path(filePath) {}
    static OutputTarget standardOutput();

    std::string path;  // as the user gave it, and as messages name it
    bool toStandardOutput = false;
};

// The reader of the standard output has gone (a pipe into `head`, say). Nothing is wrong with
// the program or its output; whoever reads it wanted no more.
struct OutputClosed : std::exception {
    const char* what() const noexcept override { return "output closed"; }
};

// The words every failure of an output that left the destination alone ends with.
inline constexpr const char* kNothingWasChanged = "nothing was changed";

// Writes one output: `write` puts the bytes into the sink it is given, at any positions.
//
// A destination that is a regular file, or that does not exist yet, is replaced only by a
// complete file: the bytes go into a new temporary file in the destination's folder, every write
// checked, flushed and synced to the disk, and the temporary file is then renamed over the
// destination, with the replaced file's permission bits, and its owner where the process may set
// it. A link is followed, so the link stays and its target is replaced. Any failure before the
// rename (Error or Interrupted, from `write` or from the file system, a stop requested by a
// signal included) removes the temporary file and leaves the destination exactly as it was; an
// Error then says so in its detail ("...; nothing was changed"), with its number unchanged.
//
// A destination that is not a regular file (a device, a named pipe, the standard output) is
// written directly and in order, since it cannot be replaced: bytes already written can be
// written again only with the same values (the header of a WAV file whose sizes were known up
// front), and anything else that would need a seek fails. A failure there leaves what was
// written.
//
// Refused before anything is written: a destination that is the same file as `input` (path/file
// access error, 75), a folder (75), an existing file that may not be written (70). A reader of
// the standard output that has gone raises OutputClosed.
void writeOutputFile(const OutputTarget& target, const std::optional<FileIdentity>& input,
                     const std::function<void(ByteSink&)>& write,
                     FileLayer& layer = systemFileLayer());

}  // namespace tonemak
