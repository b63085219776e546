#pragma once
// A scratch folder as the current directory for tests that need tables, and a
// browser that lists a table of three-letter names.

#include <unistd.h>

#include <string>
#include <vector>

#include "data/table_handle.h"
#include "support/scratch_folder.h"
#include "toolkit_fixture.h"
#include "tui/record_browser.h"

// Lines are "D " for a deleted record (else two blanks) and the NAME field.
class ListBrowser : public RecordBrowser {
  public:
    using RecordBrowser::RecordBrowser;
    std::vector<int> handled;
    int linesDrawn = 0;

  protected:
    uint8_t handleKey(int key) override {
        handled.push_back(key);
        return key == 'q' ? 1 : 0;
    }
    void drawRecord() override {
        ++linesDrawn;
        console::writeText(data::isDeleted(table.engineTable) ? "D " : "  ");
        console::writeText(table.field("NAME").text());
    }
};

class TableToolkitTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        fill('.', 0x07);
        scratch_.enter();
    }
    void TearDown() override {
        scratch_.leave();
        ToolkitTest::TearDown();
    }

    static std::string recordName(int number) {
        return std::string("R") + static_cast<char>('0' + number / 10) +
               static_cast<char>('0' + number % 10);
    }
    // A table LISTn.DBF of n records named R01, R02, ...
    static data::TableHandle makeTable(int records) {
        data::TableHandle handle("LIST" + std::to_string(records) + ".DBF");
        handle.addField("NAME", 'C', 3, 0);
        EXPECT_EQ(handle.create(), 0);
        for (int i = 1; i <= records; ++i) {
            data::appendStart(handle.engineTable);
            handle.field("NAME").assign(recordName(i).c_str());
            data::append(handle.engineTable);
        }
        return handle;
    }
    // The changer list's layout: frame (5, 3) - (31, 18), 12 rows.
    static void changerLayout(ListBrowser& browser) {
        browser.setLayout(5, 3, 25, 12);
        browser.window.setTitle(windowCaption("Disk Changer Config"));
        browser.menu.setColours(15, 1, 14);
        for (auto [hot, rest] : {std::pair{"A", "dd"}, {"E", "dit"}, {"D", "elete"}})
            browser.menu.addEntry(hot, rest);
    }
    // The marker column (7) of the 12 list rows, top to bottom.
    static std::string markerColumn() {
        std::string column;
        for (int row = 6; row <= 17; ++row) column += platform::cp437ToUtf8(textAt(7, row, 1));
        return column;
    }

  private:
    ScratchFolder scratch_;
};
