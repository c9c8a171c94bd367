#include "cli/cli_host.h"

#include <csignal>

#include "common/numeric.h"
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

void CliHost::showStatus(const std::string& text) {
    if (!barShown_ && text == lastText_)
        return;
    barShown_ = false;
    lastText_ = text;
    progress_.show(text);
}

// The body's progress comes before every byte and changes about once in 640 of them.
void CliHost::showProgress(const std::string& text, std::int64_t done, std::int64_t total) {
    static_cast<void>(text);  // the bar and its figure say it
    if (barShown_ && done == lastDone_ && total == lastTotal_)
        return;
    barShown_ = true;
    lastDone_ = done;
    lastTotal_ = total;
    const double share = static_cast<double>(done) / static_cast<double>(total);
    const int filled = static_cast<int>(share * ProgressLine::kBarCells + 0.5);
    progress_.show("Data body " + ProgressLine::bar(filled) + " " + formatFixed(share * 100.0, 1) +
                   "%");
}

void CliHost::processEvents() {
    throwIfStopRequested();
}

}  // namespace tonemak
