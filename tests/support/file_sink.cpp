#include "support/file_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>

#include "common/error.h"

namespace tonemak {

namespace {

int openChecked(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw fileError(errno, path, false);
    return fd;
}

}  // namespace

FileSink::FileSink(std::string path) : path_(std::move(path)) {
    const int created = openChecked(path_, O_WRONLY | O_CREAT | O_TRUNC);
    if (::close(created) != 0 && errno != EINTR)
        throw fileError(errno, path_, false);
    fd_ = openChecked(path_, O_WRONLY);
}

FileSink::~FileSink() {
    if (fd_ >= 0)
        ::close(fd_);
}

void FileSink::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    assert(fd_ >= 0);
    if (offset != fileOffset_) {
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
            throw fileError(errno, path_, false);
        fileOffset_ = offset;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw fileError(errno, path_, false);
        }
        if (n == 0) {
            // A write that takes nothing will never take the rest: the device is full.
            throw Error(ErrorCode::DiskFull, "short write", path_);
        }
        done += static_cast<std::size_t>(n);
        fileOffset_ += static_cast<std::uint64_t>(n);
    }
}

void FileSink::close() {
    if (fd_ < 0)
        return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw fileError(errno, path_, false);
}

}  // namespace tonemak
