#include "audio/audio_server_probe.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

namespace tonemak {

namespace {

// What one poll may dispatch at most: a connection's handshake is a few events, and a bound
// keeps a server that floods the client from holding the caller.
constexpr int kMaxEventsPerPoll = 64;

}  // namespace

struct AudioServerProbe::Connection {
    pa_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;

    ~Connection() {
        if (context != nullptr) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (mainloop != nullptr)
            pa_mainloop_free(mainloop);
    }
};

AudioServerProbe::AudioServerProbe() : connection_(std::make_unique<Connection>()) {
    connection_->mainloop = pa_mainloop_new();
    if (connection_->mainloop != nullptr)
        connection_->context =
            pa_context_new(pa_mainloop_get_api(connection_->mainloop), "tonemak probe");
    // The flags Qt's back end connects with, so that a server it would autospawn is spawned here.
    if (connection_->context == nullptr ||
        pa_context_connect(connection_->context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        answer_ = Answer::Refused;
        connection_.reset();
    }
}

AudioServerProbe::~AudioServerProbe() = default;

AudioServerProbe::Answer AudioServerProbe::poll() {
    if (answer_ != Answer::Waiting)
        return answer_;
    for (int i = 0; i < kMaxEventsPerPoll; ++i) {
        if (pa_mainloop_iterate(connection_->mainloop, 0, nullptr) <= 0)
            break;
    }
    switch (pa_context_get_state(connection_->context)) {
        case PA_CONTEXT_READY:
            answer_ = Answer::Ready;
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            answer_ = Answer::Refused;
            break;
        default:
            return answer_;
    }
    // The answer is all that was wanted: Qt's back end makes its own connection.
    connection_.reset();
    return answer_;
}

}  // namespace tonemak
