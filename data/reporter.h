#pragma once
// Where the data layer's messages go. The data layer itself neither draws nor
// reads keys: the program start installs a reporter that shows the messages,
// and a test can install one that keeps them.

#include <string_view>

namespace data {

class Reporter {
  public:
    virtual ~Reporter() = default;
    // A report of the table engine (failed creation, unknown field, bad position,
    // damaged table), which the user acknowledges before the run goes on.
    virtual void engineReport(std::string_view message) = 0;
    // A complaint the run simply goes on after (a field of a table that is not open).
    virtual void complaint(std::string_view message) = 0;
};

// The installed reporter; while none is, messages go nowhere.
Reporter& reporter();
// Installs `next` (not owned; null for none) and returns the one it replaces.
Reporter* installReporter(Reporter* next);

}  // namespace data
