#pragma once
// A scratch folder as the current directory, a fresh screen and a clean engine
// state for each engine or table handle test; the data layer's messages are kept.

#include <unistd.h>

#include <string>
#include <vector>

#include "data/reporter.h"
#include "data/xbase_engine.h"
#include "platform/table_test_support.h"
#include "support/scratch_folder.h"
#include "support/screen_fixture.h"

// Keeps every message, and counts the engine reports the user had to acknowledge.
class KeepingReporter : public data::Reporter {
  public:
    void engineReport(std::string_view message) override { reports.emplace_back(message); }
    void complaint(std::string_view message) override { complaints.emplace_back(message); }

    std::vector<std::string> reports;
    std::vector<std::string> complaints;
};

class EngineTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        previous_ = data::installReporter(&kept_);
        scratch_.enter();
    }
    void TearDown() override {
        scratch_.leave();
        data::installReporter(previous_);
        ScreenTest::TearDown();
    }
    // Every engine report so far, one per line.
    std::string reportText() const {
        std::string text;
        for (const std::string& report : kept_.reports) text += report + "\n";
        return text;
    }
    KeepingReporter& kept() { return kept_; }
    std::string file(const std::string& name) const { return scratch_.dir().file(name); }
    const table_test::TempDir& dir() const { return scratch_.dir(); }

  private:
    ScratchFolder scratch_;
    KeepingReporter kept_;
    data::Reporter* previous_ = nullptr;
};
