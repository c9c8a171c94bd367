#include "loaders/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/error.h"

namespace tonemak {

InputFile::InputFile(const std::string& path) : path_(path) {
    // A named pipe that nobody writes to would hold the open for ever; opened without waiting,
    // it reads as what it holds, which is nothing.
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        throw fileError(errno, path, /*reading=*/true);

    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        ::close(fd_);
        throw fileError(error, path, /*reading=*/true);
    }
    // Linux opens a folder for reading without complaint; only the first read would fail.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd_);
        throw fileError(EISDIR, path, /*reading=*/true);
    }
    if (S_ISREG(info.st_mode))
        regularLength_ = static_cast<std::int64_t>(info.st_size);
    // Reads wait for data again, as they would have without the flag.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd_);
        throw fileError(error, path, /*reading=*/true);
    }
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
                                       const std::string& tooLong) {
    InputFile file(path);
    const auto refuse = [&] { return Error(ErrorCode::SubscriptOutOfRange, tooLong, path); };
    if (file.regularLength() && *file.regularLength() > static_cast<std::int64_t>(limit))
        throw refuse();

    // One byte beyond the limit is room enough to tell a file that has grown since, or a
    // device without a length, from one that fits.
    std::vector<std::uint8_t> bytes(limit + 1);
    std::size_t length = 0;
    while (length < bytes.size()) {
        const std::size_t n =
            file.read(reinterpret_cast<char*>(bytes.data() + length), bytes.size() - length);
        if (n == 0)
            break;
        length += n;
    }
    if (length > limit)
        throw refuse();
    bytes.resize(length);
    return bytes;
}

}  // namespace tonemak
