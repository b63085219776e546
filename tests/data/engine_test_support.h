#pragma once
// A scratch folder as the current directory, a fresh screen and a clean engine
// state for each engine or table handle test.

#include <unistd.h>

#include <string>

#include "data/xbase_engine.h"
#include "platform/table_test_support.h"
#include "support/scratch_folder.h"
#include "support/screen_fixture.h"

class EngineTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        scratch_.enter();
    }
    void TearDown() override {
        scratch_.leave();
        ScreenTest::TearDown();
    }
    // Everything on the screen, rows joined by newlines.
    static std::string screenText() {
        std::string text;
        for (int row = 1; row <= 25; ++row) text += textAt(1, row, 80) + "\n";
        return text;
    }
    std::string file(const std::string& name) const { return scratch_.dir().file(name); }
    const table_test::TempDir& dir() const { return scratch_.dir(); }

  private:
    ScratchFolder scratch_;
};
