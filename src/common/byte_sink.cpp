/*
 * Carries bytes addressed by position to a growing block of memory or to a file. PositionedWriter
 * gathers bytes for as long as each position follows the last, and hands the run to the sink's
 * writeAt() when a position breaks the sequence, the buffer is full or flush() is called. Its
 * destructor does not flush, so the owner has to do that before it closes the sink. FileSink
 * remembers where its descriptor stands and seeks only when a run starts elsewhere.
 */
#include "common/byte_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "common/error.h"

namespace tonemak {

// A run that starts past the end leaves zeros in the gap: with 2 bytes held, 3 bytes at offset 4
// make the size 7, and bytes 2 and 3 are zero.
void MemorySink::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    const std::size_t start = static_cast<std::size_t>(offset);
    if (bytes_.size() < start + bytes.size())
        bytes_.resize(start + bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(start));
}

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
        // Counted after each partial write, so that the offset still matches the descriptor when a
        // later pass throws.
        fileOffset_ += static_cast<std::uint64_t>(n);
    }
}

void FileSink::close() {
    if (fd_ < 0)
        return;
    const int fd = fd_;
    // Given up before the close, so that neither the destructor nor a second call closes the same
    // number again.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw fileError(errno, path_, false);
}

// The capacity is at least 1 because putSlow() stores a byte straight after a flush without
// testing for room.
PositionedWriter::PositionedWriter(ByteSink& sink, std::size_t capacity)
    : sink_(sink),
      capacity_(std::max<std::size_t>(capacity, 1)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_)) {}

// Takes the byte that put() could not append. A position inside the waiting run is changed in
// place: with runStart_ 10 and size_ 5, position 12 goes to buffer_[2]. Any other position, or a
// full buffer, sends the run off and starts a new one here.
void PositionedWriter::putSlow(std::int64_t position, std::uint8_t byte) {
    assert(position >= 1);
    const std::int64_t end = runStart_ + static_cast<std::int64_t>(size_);
    if (position >= runStart_ && position < end) {
        buffer_[static_cast<std::size_t>(position - runStart_)] = byte;
        return;
    }
    flush();
    runStart_ = position;
    buffer_[size_++] = byte;
}

void PositionedWriter::flush() {
    if (size_ == 0)
        return;
    // Taken out of the run before the sink is called: bytes the sink refused are not offered
    // again. The buffer is not touched again until the sink returns.
    const std::size_t count = size_;
    const std::int64_t start = runStart_;
    size_ = 0;
    runStart_ = start + static_cast<std::int64_t>(count);
    sink_.writeAt(static_cast<std::uint64_t>(start - 1),
                  std::span<const std::uint8_t>(buffer_.get(), count));
}

}  // namespace tonemak
