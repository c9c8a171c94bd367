#pragma once

#include <memory>

namespace tonemak {

// Whether the audio server answers, asked before Qt Multimedia is given the output. Qt's back
// end connects to the server on the calling thread and waits for it with no limit of its own: a
// server that is frozen, or a socket that takes the connection and never replies, held it for
// the 30 seconds of the audio library's reply timeout, deaf to everything, and a stream opened
// on a connection that had gone quiet was waited for without end. The probe makes the same
// connection through the same library, so that it finds the server exactly as Qt's back end will
// (PULSE_SERVER, the client configuration, the user's runtime folder, an autospawned server),
// but on a main loop of its own that is only ever polled, never waited on: the caller polls it
// from its event loop and decides how long to give it.
class AudioServerProbe {
  public:
    enum class Answer {
        Waiting,  // connected or connecting, no answer yet
        Ready,    // the server answered: it has taken this client and named it
        Refused,  // there is no server, or it turned the client away
    };

    // Starts connecting. A server that cannot be reached at all (no socket, no server named) is
    // Refused from the start.
    AudioServerProbe();
    ~AudioServerProbe();
    AudioServerProbe(const AudioServerProbe&) = delete;
    AudioServerProbe& operator=(const AudioServerProbe&) = delete;

    // Handles whatever the server has sent, without waiting for more; the answer so far.
    Answer poll();

  private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    Answer answer_ = Answer::Waiting;
};

}  // namespace tonemak
