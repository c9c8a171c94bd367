/*
 * Puts an inotify watch on one path and folds the kernel's queued events into two flags, which
 * stay set once raised. The queue is drained when opened() or read() asks, so an answer covers
 * everything from construction up to that call.
 */
#include "support/read_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tonemak::testing {

namespace {

std::runtime_error failure(const char* what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

ReadWatch::ReadWatch(const std::string& path) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        throw failure("inotify_init1");
    if (::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS) < 0) {
        // The message is built before close(), which may overwrite errno.
        const std::runtime_error error = failure("inotify_add_watch");
        ::close(fd_);
        throw error;
    }
}

ReadWatch::~ReadWatch() {
    ::close(fd_);
}

void ReadWatch::collect() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // The descriptor is non-blocking, so an empty queue ends the drain here instead of hanging
        // the test.
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            opened_ = opened_ || (event.mask & IN_OPEN) != 0;
            read_ = read_ || (event.mask & IN_ACCESS) != 0;
            // Records vary in length: event.len bytes of name follow the fixed part.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
}

bool ReadWatch::opened() {
    collect();
    return opened_;
}

bool ReadWatch::read() {
    collect();
    return read_;
}

}  // namespace tonemak::testing
