#include "platform/stop_signals.h"

#include <csignal>

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t requested = 0;

void onStopSignal(int signal) {
    if (requested == 0) requested = signal;
}

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a wait must return to look at the request
    for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

void releaseStopSignals() {
    for (int signal : kStopSignals) std::signal(signal, SIG_DFL);
}

int stopSignal() {
    return requested;
}

const char* stopSignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace platform
