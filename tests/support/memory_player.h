#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/player.h"
#include "common/error.h"

namespace tonemak {

// A player into memory, for tests: its output takes samples only when advance() says so.
class MemoryPlayer : public Player {
  public:
    void start(std::vector<std::uint8_t> samples) override;
    void stop() override;
    PlayState state() const override { return state_; }
    std::int64_t position() const override { return static_cast<std::int64_t>(played_.size()); }
    std::int64_t length() const override { return static_cast<std::int64_t>(samples_.size()); }
    std::optional<Error> failure() const override { return failure_; }
    int underruns() const override { return 0; }

    // The output takes up to `count` more samples; Completed once it has taken the last.
    void advance(std::int64_t count);
    // The output goes away: Failed with device I/O error (57).
    void fail(const std::string& detail);
    // The next start() raises `error` instead of playing.
    void refuseNextStart(Error error) { refusal_ = std::move(error); }

    // The samples the output has taken so far, and how many plays have been started.
    const std::vector<std::uint8_t>& played() const { return played_; }
    int starts() const { return starts_; }

  private:
    std::vector<std::uint8_t> samples_;
    std::vector<std::uint8_t> played_;
    PlayState state_ = PlayState::Idle;
    std::optional<Error> failure_;
    std::optional<Error> refusal_;
    int starts_ = 0;
};

}  // namespace tonemak
