#pragma once
// A scratch folder as the current directory, a fresh screen and a clean engine
// state for each engine or table handle test.

#include <unistd.h>

#include <string>

#include "data/xbase_engine.h"
#include "platform/table_test_support.h"
#include "support/screen_fixture.h"

class EngineTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        char* cwd = getcwd(nullptr, 0);
        previous_ = cwd ? cwd : ".";
        free(cwd);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        xbaseEngine().errorCode = 0;
    }
    void TearDown() override {
        closeAllTables();
        xbaseEngine().errorCode = 0;
        EXPECT_EQ(chdir(previous_.c_str()), 0);
        ScreenTest::TearDown();
    }
    // Everything on the screen, rows joined by newlines.
    static std::string screenText() {
        std::string text;
        for (int row = 1; row <= 25; ++row) text += textAt(1, row, 80) + "\n";
        return text;
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    const table_test::TempDir& dir() const { return dir_; }

  private:
    table_test::TempDir dir_;
    std::string previous_;
};
