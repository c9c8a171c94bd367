#include "common/error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace tonemak {

const char* standardDescription(ErrorCode code) {
    switch (code) {
        case ErrorCode::Overflow:
            return "Overflow";
        case ErrorCode::OutOfMemory:
            return "Out of memory";
        case ErrorCode::SubscriptOutOfRange:
            return "Subscript out of range";
        case ErrorCode::DivisionByZero:
            return "Division by zero";
        case ErrorCode::TypeMismatch:
            return "Type mismatch";
        case ErrorCode::InternalError:
            return "Internal error";
        case ErrorCode::FileNotFound:
            return "File not found";
        case ErrorCode::DeviceIOError:
            return "Device I/O error";
        case ErrorCode::FileAlreadyExists:
            return "File already exists";
        case ErrorCode::DiskFull:
            return "Disk full";
        case ErrorCode::DeviceUnavailable:
            return "Device unavailable";
        case ErrorCode::PermissionDenied:
            return "Permission denied";
        case ErrorCode::PathFileAccessError:
            return "Path/File access error";
        case ErrorCode::PathNotFound:
            return "Path not found";
        case ErrorCode::InvalidFileFormat:
            return "Invalid file format";
        case ErrorCode::InvalidPropertyValue:
            return "Invalid property value";
    }
    return "Application-defined error";
}

namespace {

std::string describe(ErrorCode code, const std::string& detail) {
    std::string text = standardDescription(code);
    if (!detail.empty()) {
        text += " (" + detail + ")";
    }
    return text;
}

std::string whatText(const std::string& description, const std::string& path) {
    return path.empty() ? description : description + ": " + path;
}

bool parentFolderExists(const std::string& path) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) {
        return true;  // the current folder
    }
    return std::filesystem::is_directory(parent, ec);
}

}  // namespace

Error::Error(ErrorCode code, const std::string& detail, const std::string& path)
    : std::runtime_error(whatText(describe(code, detail), path)),
      code_(code),
      detail_(detail),
      description_(describe(code, detail)),
      path_(path) {}

Error Error::withNote(const std::string& note) const {
    return Error(code_, detail_.empty() ? note : detail_ + "; " + note, path_);
}

Error fileError(int errnoValue, const std::string& path, bool reading) {
    const std::string detail = std::strerror(errnoValue);
    switch (errnoValue) {
        case ENOENT:
            if (reading && parentFolderExists(path)) {
                return Error(ErrorCode::FileNotFound, detail, path);
            }
            return Error(ErrorCode::PathNotFound, detail, path);
        case ENOTDIR:
            return Error(ErrorCode::PathNotFound, detail, path);
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            return Error(ErrorCode::PermissionDenied, detail, path);
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return Error(ErrorCode::DiskFull, detail, path);
        case ENOMEM:
            return Error(ErrorCode::OutOfMemory, detail, path);
        default:
            return Error(ErrorCode::PathFileAccessError, detail, path);
    }
}

Error notRegularFileError(mode_t mode, const std::string& path) {
    const char* what = "a special file";
    if (S_ISDIR(mode))
        what = "a folder";
    else if (S_ISFIFO(mode))
        what = "a named pipe";
    else if (S_ISCHR(mode))
        what = "a character device";
    else if (S_ISBLK(mode))
        what = "a block device";
    else if (S_ISSOCK(mode))
        what = "a socket";
    return Error(ErrorCode::PathFileAccessError, std::string("not a regular file but ") + what,
                 path);
}

Error errorFromException(std::exception_ptr failure) {
    if (!failure)
        return Error(ErrorCode::InternalError);
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return Error(ErrorCode::OutOfMemory);
    } catch (const std::length_error& error) {
        return Error(ErrorCode::OutOfMemory, error.what());
    } catch (const std::exception& error) {
        return Error(ErrorCode::InternalError, error.what());
    } catch (...) {
        return Error(ErrorCode::InternalError);
    }
}

}  // namespace tonemak
