#include "cli/cli_host.h"

#include <csignal>
#include <cstdlib>

#include "common/stop_request.h"

namespace tonemak {
namespace {

void onStopSignal(int signalNumber) {
    requestStop(signalNumber);
}

}  // namespace

void installSignalHandlers() {
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signalNumber, &stop, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signalNumber : {SIGXFSZ, SIGPIPE}) ::sigaction(signalNumber, &ignore, nullptr);
}

// The body's progress text comes before every byte and changes about once in 640 of them.
void CliHost::showStatus(const std::string& text) {
    if (text == lastText_)
        return;
    lastText_ = text;
    static const std::string kBody = "Data body preparation = ";
    if (text.rfind(kBody, 0) != 0) {
        progress_.show(text);
        return;
    }
    const double percent = std::atof(text.c_str() + kBody.size());
    const int filled = static_cast<int>(percent / 100.0 * ProgressLine::kBarCells + 0.5);
    progress_.show("Data body " + ProgressLine::bar(filled) + " " + text.substr(kBody.size()));
}

void CliHost::processEvents() {
    throwIfStopRequested();
}

}  // namespace tonemak
