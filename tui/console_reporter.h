#pragma once
// The data layer's messages on the screen: engine reports the way DOS programs
// wrote to standard output (at the cursor, in the current colours, on a line of
// their own) followed by a wait for a key, the cursor then put back; complaints on
// a new line of the message console::messages.

#include <string_view>

#include "data/reporter.h"

class ConsoleReporter : public data::Reporter {
  public:
    void engineReport(std::string_view message) override;
    void complaint(std::string_view message) override;
};

// The program's one ConsoleReporter, never destroyed: the engine may still report
// while it closes its tables at the very end.
ConsoleReporter& consoleReporter();
