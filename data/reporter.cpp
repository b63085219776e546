/*
 * A local silent reporter swallows both kinds of message whenever the installed pointer is null;
 * installing just swaps that one pointer and returns the old one.
 */
#include "data/reporter.h"

namespace data {

namespace {

class Silent : public Reporter {
  public:
    void engineReport(std::string_view) override {}
    void complaint(std::string_view) override {}
};

Silent silent;
Reporter* installed = nullptr;

}  // namespace

Reporter& reporter() {
    return installed ? *installed : silent;
}

Reporter* installReporter(Reporter* next) {
    Reporter* previous = installed;
    installed = next;
    return previous;
}

}  // namespace data
