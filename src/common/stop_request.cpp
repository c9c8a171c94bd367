#include "common/stop_request.h"

#include <csignal>

#include "common/error.h"

namespace tonemak {

namespace {

volatile std::sig_atomic_t requestedBy = 0;

}  // namespace

void requestStop(int signalNumber) noexcept {
    requestedBy = signalNumber;
}

int stopSignal() noexcept {
    return requestedBy;
}

void clearStopRequest() noexcept {
    requestedBy = 0;
}

void throwIfStopRequested() {
    if (requestedBy != 0)
        throw Interrupted();
}

}  // namespace tonemak
