#include "common/byte_sink.h"

#include <algorithm>
#include <cassert>

namespace tonemak {

// A run that starts past the end leaves zeros in the gap: with 2 bytes held, 3 bytes at offset 4
// make the size 7, and bytes 2 and 3 are zero.
void MemorySink::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    const std::size_t start = static_cast<std::size_t>(offset);
    if (bytes_.size() < start + bytes.size())
        bytes_.resize(start + bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(start));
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
