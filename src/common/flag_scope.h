#pragma once

namespace tonemak {

// Sets a flag for the span of a block, however the block ends: a guard left set by a failure
// would keep the rule it guards switched off for good.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

}  // namespace tonemak
