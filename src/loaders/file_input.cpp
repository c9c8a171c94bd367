#include "loaders/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tonemak {

InputFile::InputFile(const std::string& path) : path_(path) {
    // Looked at before the open: a socket cannot be opened at all, and a named pipe without a
    // writer would hold a plain open for ever.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw fileError(errno, path, /*reading=*/true);
    if (!S_ISREG(info.st_mode))
        throw notRegularFileError(info.st_mode, path);

    // Without waiting, in case a pipe has taken the file's place since; the check is made again
    // on what was opened.
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        throw fileError(errno, path, /*reading=*/true);
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        ::close(fd_);
        throw fileError(error, path, /*reading=*/true);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw notRegularFileError(info.st_mode, path);
    }
    length_ = static_cast<std::int64_t>(info.st_size);
}

InputFile::~InputFile() {
    ::close(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t count) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, count);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw fileError(errno, path_, /*reading=*/true);
    }
}

std::vector<std::uint8_t> readFileUpTo(const std::string& path, std::size_t limit,
                                       const TooLongError& tooLong) {
    InputFile file(path);
    if (file.length() > static_cast<std::int64_t>(limit))
        throw tooLong(file.length());

    // Room for the length the file had and one byte more, which tells a file that has grown
    // since from one that has not; the room grows, up to one byte beyond the limit, only for a
    // file that does grow.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.length()) + 1);
    std::size_t length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (bytes.size() > limit)
                break;
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const std::size_t n =
            file.read(reinterpret_cast<char*>(bytes.data() + length), bytes.size() - length);
        if (n == 0)
            break;
        length += n;
    }
    if (length > limit)
        throw tooLong(std::nullopt);
    bytes.resize(length);
    return bytes;
}

}  // namespace tonemak
