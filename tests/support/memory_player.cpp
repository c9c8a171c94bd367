#include "support/memory_player.h"

#include <algorithm>
#include <cassert>

namespace tonemak {

void MemoryPlayer::start(std::vector<std::uint8_t> samples) {
    assert(state_ != PlayState::Playing);
    if (refusal_) {
        const Error refusal = *refusal_;
        refusal_.reset();
        throw refusal;
    }
    samples_ = std::move(samples);
    played_.clear();
    failure_.reset();
    ++starts_;
    state_ = PlayState::Playing;
    notify();
}

void MemoryPlayer::stop() {
    if (state_ != PlayState::Playing)
        return;
    state_ = PlayState::Stopped;
    notify();
}

void MemoryPlayer::advance(std::int64_t count) {
    if (state_ != PlayState::Playing || count <= 0)
        return;
    const std::size_t from = played_.size();
    const std::size_t to = std::min(samples_.size(), from + static_cast<std::size_t>(count));
    played_.insert(played_.end(), samples_.begin() + static_cast<std::ptrdiff_t>(from),
                   samples_.begin() + static_cast<std::ptrdiff_t>(to));
    if (played_.size() == samples_.size())
        state_ = PlayState::Completed;
    notify();
}

void MemoryPlayer::fail(const std::string& detail) {
    if (state_ != PlayState::Playing)
        return;
    failure_ = Error(ErrorCode::DeviceIOError, detail);
    state_ = PlayState::Failed;
    notify();
}

}  // namespace tonemak
