#pragma once

#include <string>
#include <vector>

#include "common/error.h"
#include "common/host.h"

namespace tonemak::testing {

// A host that keeps every status text shown and counts the passes of event processing; it can
// stand for a window that closes at a given pass.
class RecordingHost : public Host {
  public:
    RecordingHost() = default;
    explicit RecordingHost(int interruptAtEvent) : interruptAtEvent_(interruptAtEvent) {}

    void showStatus(const std::string& text) override { statuses.push_back(text); }
    void processEvents() override {
        ++events;
        if (events == interruptAtEvent_)
            throw Interrupted();
    }

    std::vector<std::string> statuses;
    int events = 0;

  private:
    int interruptAtEvent_ = 0;
};

}  // namespace tonemak::testing
