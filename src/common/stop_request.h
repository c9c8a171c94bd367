#pragma once

namespace tonemak {

// A request to stop the running operation, made from a signal handler. The core honours it at
// every point where it processes events and wherever a system call returns interrupted, so a
// write that blocks (on a named pipe, say) ends as well.

// Safe to call from a signal handler.
void requestStop(int signalNumber) noexcept;

// The signal that asked to stop, or 0.
int stopSignal() noexcept;

// Forgets a request (for a program that goes on after honouring one).
void clearStopRequest() noexcept;

// Throws Interrupted when a stop has been requested.
void throwIfStopRequested();

}  // namespace tonemak
