#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tonemak {

// Where a writer's bytes go. Writers address bytes by position; the sink receives contiguous
// runs from a PositionedWriter, so a test can write to memory and a file is just one sink.
class ByteSink {
  public:
    virtual ~ByteSink() = default;

    // Writes `bytes` at byte offset `offset`, growing the output where needed. Raises the
    // program's Error (with the path, for a file) when the bytes cannot be written.
    virtual void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;

    // True for an output that takes its bytes in order and cannot go back (a pipe, a device):
    // a writer that would come back to change what it wrote must know its bytes beforehand.
    virtual bool writesInOrder() const { return false; }
};

class MemorySink : public ByteSink {
  public:
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Collects single-byte writes at 1-based positions (position p is byte offset p - 1) and hands
// them to the sink in runs. Writes at the position after the last one are appended; anything
// else flushes first.
class PositionedWriter {
  public:
    explicit PositionedWriter(ByteSink& sink, std::size_t capacity = 64 * 1024);
    ~PositionedWriter() = default;
    PositionedWriter(const PositionedWriter&) = delete;
    PositionedWriter& operator=(const PositionedWriter&) = delete;

    void put(std::int64_t position, std::uint8_t byte) {
        if (position == runStart_ + static_cast<std::int64_t>(size_) && size_ < capacity_) {
            buffer_[size_++] = byte;
        } else {
            putSlow(position, byte);
        }
    }

    // `bytes` at `position` and the positions after it: the same as putting them one by one.
    void put(std::int64_t position, std::span<const std::uint8_t> bytes) {
        if (position == runStart_ + static_cast<std::int64_t>(size_) &&
            bytes.size() <= capacity_ - size_) {
            // std::copy, not memcpy: an empty run may come with no data at all.
            std::copy(bytes.begin(), bytes.end(), buffer_.get() + size_);
            size_ += bytes.size();
        } else {
            for (const std::uint8_t byte : bytes) put(position++, byte);
        }
    }

    // Room for `size` bytes at `position`, written straight into the buffer and then taken with
    // took(): where the bytes would be appended and the buffer has that much room left, where
    // they go; else null, and they go through put().
    std::uint8_t* room(std::int64_t position, std::size_t size) {
        if (position == runStart_ + static_cast<std::int64_t>(size_) && size <= capacity_ - size_)
            return buffer_.get() + size_;
        return nullptr;
    }
    // The first `count` bytes of the room given are written.
    void took(std::size_t count) { size_ += count; }

    // Hands every collected byte to the sink. Callers flush before they close, and also when a
    // write is abandoned, so that the output keeps what was written.
    void flush();

  private:
    void putSlow(std::int64_t position, std::uint8_t byte);

    ByteSink& sink_;
    std::size_t capacity_;
    std::int64_t runStart_ = 1;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t size_ = 0;
};

}  // namespace tonemak
