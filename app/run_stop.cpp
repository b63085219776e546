/*
 * Polls the caught stop signal; when one is pending, names it on the console and throws RunAbort
 * carrying exit status 0.
 */
#include "app/run_stop.h"

#include "data/message_console.h"
#include "data/run_abort.h"
#include "platform/stop_signals.h"

void stopIfAsked() {
    const int signal = platform::stopSignal();
    if (signal == 0) return;
    console.newLine().write("Stopped by ").write(platform::stopSignalName(signal));
    console.write(": the pass did not finish.");
    throw RunAbort{0};
}
