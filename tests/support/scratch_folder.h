#pragma once
// A fresh temporary folder as the current directory and a clean engine state for
// one test; the previous directory comes back and every table is closed after it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "data/xbase_engine.h"
#include "platform/table_test_support.h"

class ScratchFolder {
  public:
    void enter() {
        char* cwd = getcwd(nullptr, 0);
        previous_ = cwd ? cwd : ".";
        std::free(cwd);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        data::xbaseEngine().errorCode = 0;
    }
    void leave() {
        data::closeAllTables();
        data::xbaseEngine().errorCode = 0;
        EXPECT_EQ(chdir(previous_.c_str()), 0);
    }
    const table_test::TempDir& dir() const { return dir_; }

  private:
    table_test::TempDir dir_;
    std::string previous_;
};
