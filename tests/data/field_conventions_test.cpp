/*
 * Checks how readNumber and writeNumber handle a three-wide numeric field and a one-character
 * logical field, by storing raw text, reading it back as a number, then writing a number and
 * inspecting the stored text.
 */
#include "data/field_conventions.h"

#include "data/table_handle.h"
#include "engine_test_support.h"

namespace {

using FieldConventionsTest = EngineTest;

// One field of each kind the control tables use for numbers.
TEST_F(FieldConventionsTest, NumbersReadAndWriteByTheFieldsType) {
    data::TableHandle table("NUMBERS.DBF");
    table.addField("COUNT", 'N', 3, 0);
    table.addField("FLAG", 'L', 1, 0);
    ASSERT_EQ(table.create(), 0);
    // appendBlank gives the table a current record whose fields can be assigned and read back.
    data::appendBlank(table.engineTable);
    struct Case {
        const char* field;
        const char* stored;
        int64_t read;
        int64_t written;
        const char* storedAfter;
    };
    // The N(3) field reads blank as 0, and 1000 does not fit in three characters, so it is stored
    // as "***". The L field reads T, t, Y and y as 1 and anything else as 0. Writing any nonzero
    // value, -1 included, stores "Y", and zero stores "N".
    const Case cases[] = {
        {"COUNT", "  7", 7, 3, "  3"},      {"COUNT", "   ", 0, 0, "  0"},
        {"COUNT", "999", 999, 1000, "***"}, {"FLAG", "T", 1, 1, "Y"},
        {"FLAG", "t", 1, 2, "Y"},           {"FLAG", "y", 1, -1, "Y"},
        {"FLAG", "Y", 1, 0, "N"},           {"FLAG", "F", 0, 0, "N"},
        {"FLAG", "?", 0, 0, "N"},           {"FLAG", " ", 0, 0, "N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " holding '" + c.stored + "'");
        table.field(c.field).assign(c.stored);
        EXPECT_EQ(data::readNumber(table.field(c.field)), c.read);
        data::writeNumber(table.field(c.field), c.written);
        EXPECT_EQ(std::string(table.field(c.field).text()), c.storedAfter);
    }
}

}  // namespace
