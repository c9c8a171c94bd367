#pragma once

#include <string>

#include "common/host.h"

namespace tonemak {

// A host that keeps the last status text and ignores events.
class FixedHost : public Host {
  public:
    void showStatus(const std::string& text) override { status_ = text; }
    void processEvents() override {}

    const std::string& status() const { return status_; }

  private:
    std::string status_;
};

}  // namespace tonemak
