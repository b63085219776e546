// The data layer's messages on the screen: complaints on lines of the message
// console, engine reports at the cursor with a wait for a key.

#include "tui/console_reporter.h"
#include "console/message_console.h"
#include "data/table_handle.h"
#include "table_fixture.h"

namespace {

const char* kComplaint = "Attempt to access invalid database.";

class ConsoleReporterTest : public TableToolkitTest {
  protected:
    // Each test starts on a blank screen, with the message console's cursor at the top left and no
    // messages, so the rows the complaints land on are fixed.
    void SetUp() override {
        TableToolkitTest::SetUp();
        fill(' ', 0x07);
        console::messages.setCursor(1, 1);
        console::messages.clear();
    }
};

TEST_F(ConsoleReporterTest, EachFieldOfAMissingTableComplainsOnItsOwnLine) {
    data::TableHandle missing("CTL\\_GSET.DBF");
    // Opening a missing table returns 1 here. Each later field access writes the complaint on a
    // line of its own instead of stopping for a key.
    EXPECT_EQ(missing.openAtTop(), 1);
    missing.field("XDISK_CMD");
    missing.memoField("HIGHNDX");
    EXPECT_EQ(textAt(1, 2, 35), kComplaint);
    EXPECT_EQ(textAt(1, 3, 35), kComplaint);
    // Row 4 staying blank shows that no third complaint was written.
    EXPECT_EQ(textAt(1, 4, 35), std::string(35, ' '));
    EXPECT_EQ(keys().reads(), 0) << "the run goes on without a key";
}

TEST_F(ConsoleReporterTest, AnEngineReportStandsOnItsOwnLineTakesAKeyAndPutsTheCursorBack) {
    console::setTextColour(14);
    console::moveCursor(5, 10);
    console::writeText("before");
    pressKeys({'x', 'y'});
    data::XbaseEngine& engine = data::xbaseEngine();
    data::FieldDefList fields(engine);
    fields.add("NAME", 'C', 10, 0);
    // Creation fails and returns null. The engine's error code is then reset so it does not carry
    // into the checks that follow.
    EXPECT_EQ(data::createTable(engine, "NOPE\\X.DBF", fields, nullptr), nullptr);
    engine.errorCode = 0;
    EXPECT_EQ(textAt(5, 10, 6), "before");
    // The report goes on the row below the cursor's row, from column 1, and leaves "before" on row
    // 10 intact.
    EXPECT_EQ(textAt(1, 11, 20), "Cannot create NOPE\\X");
    EXPECT_EQ(attributeAt(1, 11), 0x0E) << "in the current colours";
    EXPECT_EQ(console::cursorColumn(), 11) << "the cursor is put back";
    EXPECT_EQ(console::cursorRow(), 10);
    EXPECT_EQ(keys().reads(), 1);
    // Two keys were queued and one remains, so the report took exactly one.
    EXPECT_FALSE(keys().empty()) << "exactly one key taken";
}

}  // namespace
