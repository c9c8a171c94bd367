#pragma once

#include <sys/types.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace tonemak {

// The error numbers the program reports. They are the numbers its users know from earlier
// versions, so they are kept as they are rather than renumbered.
enum class ErrorCode : int {
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    DivisionByZero = 11,
    TypeMismatch = 13,
    InternalError = 51,  // a failure the program did not foresee (a library's own exception)
    FileNotFound = 53,
    DeviceIOError = 57,      // the audio output failed or went away while it played
    FileAlreadyExists = 58,  // an output that is never replaced without being asked to
    DiskFull = 61,
    DeviceUnavailable = 68,  // no audio output, or none that takes the signal
    PermissionDenied = 70,
    PathFileAccessError = 75,
    PathNotFound = 76,
    InvalidFileFormat = 321,  // a recording that is no sound file, or holds no readable program
    InvalidPropertyValue = 380,
};

// The standard short text of an error number ("Overflow", "Disk full", ...).
const char* standardDescription(ErrorCode code);

// The one failure type of the program. It carries the error number, a short description
// (the standard text, with a detail in parentheses where one helps) and, for file errors,
// the path concerned. what() gives "description" or "description: path".
class Error : public std::runtime_error {
  public:
    explicit Error(ErrorCode code, const std::string& detail = {}, const std::string& path = {});

    ErrorCode code() const { return code_; }
    int number() const { return static_cast<int>(code_); }
    const std::string& description() const { return description_; }
    const std::string& detail() const { return detail_; }
    const std::string& path() const { return path_; }

    // The same error with `note` added to its detail ("Disk full (No space left on device;
    // nothing was changed)").
    Error withNote(const std::string& note) const;

  private:
    ErrorCode code_;
    std::string detail_;
    std::string description_;
    std::string path_;
};

// Turns an errno value from a failed operation on `path` into the program's error.
// `reading` tells a missing input file (53) from a missing folder (76).
Error fileError(int errnoValue, const std::string& path, bool reading);

// The refusal of an input that is no regular file (a folder, a named pipe, a device, a socket):
// 75, with a text that says what it is, "not a regular file but a named pipe". A pipe or a
// device could hold the open or the reads for ever, or never end.
Error notRegularFileError(mode_t mode, const std::string& path);

// The error under which a failure is reported, whatever was thrown: the program's own Error as
// it is; running out of memory (std::bad_alloc), or a size beyond what can be held
// (std::length_error), as out of memory (7); any other exception, and anything thrown that is no
// exception, as an internal error (51) with its text. std::out_of_range is no subscript error
// (9) here: every index into the image is tested by the image itself, which raises 9 with its own
// text, so one from a library is a fault of the program. Both clients report through this, so
// that the window and the command line give one failure the same number. Needs a little memory
// of its own: it may throw std::bad_alloc, which a caller that must not fail keeps an answer for.
Error errorFromException(std::exception_ptr failure);

// Thrown by a Host's processEvents() when the program is ending (the window was closed).
// It is no failure: the running load or write stops where it stands, keeping what it wrote.
struct Interrupted : std::exception {
    const char* what() const noexcept override { return "interrupted"; }
};

}  // namespace tonemak
