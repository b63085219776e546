// Moving through a table the engine reads ahead: records changed, appended or
// written back through it or through another opening are seen where they are.

#include <string>

#include "data/xbase_engine.h"
#include "engine_test_support.h"

namespace {

constexpr long kRecords = 400;  // more than one read-ahead window of records and memos

// The memo for record n is 100 + (n*7 % 900) letters followed by n, so lengths vary from record to
// record and each memo ends in its own number. For n = 151: 1057 % 900 = 157, giving 257 letters
// and then "151".
std::string listing(long n) {
    return std::string(static_cast<size_t>(100 + n * 7 % 900), 'L') + std::to_string(n);
}

// NDXFILE is a 12-wide character field and reads back padded with blanks, so the text is cut at
// the first blank. A value without a blank makes find return npos, and substr then keeps the whole
// text.
std::string name(data::XbaseTable* table) {
    std::string text = data::FieldValue(data::fieldByName(table, "NDXFILE")).text();
    return text.substr(0, text.find(' '));
}

std::string memo(data::XbaseTable* table) {
    return data::MemoValue(data::fieldByName(table, "ROOTDIR")).text();
}

// Record n gets NDXFILE "CDn" and memo listing(n). The table is closed at the end, so the test's
// own openings start from the file. An ASSERT failing here only returns from this helper.
void makeRegistry(data::XbaseEngine& engine) {
    data::FieldDefList fields(engine);
    fields.add("ROOTDIR", 'M', 10, 0);
    fields.add("NDXFILE", 'C', 12, 0);
    data::XbaseTable* table = data::createTable(engine, "REG.DBF", fields, nullptr);
    ASSERT_TRUE(table);
    for (long n = 1; n <= kRecords; ++n) {
        data::appendStart(table);
        const std::string text = listing(n);
        data::MemoValue(data::fieldByName(table, "ROOTDIR")).assign(text.data(), text.size());
        data::FieldValue(data::fieldByName(table, "NDXFILE"))
            .assign(("CD" + std::to_string(n)).c_str());
        data::append(table);
    }
    ASSERT_EQ(data::closeTable(table), 0);
}

}  // namespace

using XbaseReadAheadTest = EngineTest;

TEST_F(XbaseReadAheadTest, SkipSeesWritesBackAppendsAndAnotherOpeningsChanges) {
    data::XbaseEngine& engine = data::xbaseEngine();
    makeRegistry(engine);
    data::XbaseTable* table = data::openTable(engine, "REG");
    data::XbaseTable* other = data::openTable(engine, "REG");
    ASSERT_TRUE(table && other);
    // The loop checks records 1 to 100. Its final skip leaves table on record 101, with the
    // read-ahead already holding records past it.
    for (long n = 1; n <= 100; ++n, data::skip(table, 1))
        ASSERT_EQ(name(table), "CD" + std::to_string(n));

    // Another opening changes a record the scan has read ahead.
    ASSERT_EQ(data::goTo(other, 150), 0);
    // The other opening changes record 150, which lies ahead in table's read-ahead. Moving other
    // away with goTop comes before table reaches that record.
    data::FieldValue(data::fieldByName(other, "NDXFILE")).assign("THEIRS");
    ASSERT_EQ(data::goTop(other), 0);
    // 101 + 49 lands table on record 150.
    ASSERT_EQ(data::skip(table, 49), 0);
    EXPECT_EQ(name(table), "THEIRS");

    // A change written back on the move is there when the scan comes back.
    data::FieldValue(data::fieldByName(table, "NDXFILE")).assign("MINE");
    // This overwrites the THEIRS value from the other opening. The skip below moves off the record
    // and so writes the change back.
    data::MemoValue(data::fieldByName(table, "ROOTDIR")).assign("MY LISTING");
    ASSERT_EQ(data::skip(table, 1), 0);
    // The neighbouring record 151 still holds its own name and memo after the write-back.
    EXPECT_EQ(name(table), "CD151");
    EXPECT_EQ(memo(table), listing(151));
    ASSERT_EQ(data::goTo(table, 150), 0);
    EXPECT_EQ(name(table), "MINE");
    EXPECT_EQ(memo(table), "MY LISTING");

    // An appended record follows the last one.
    ASSERT_EQ(data::goTo(table, kRecords), 0);
    ASSERT_EQ(data::appendStart(table), 0);
    data::MemoValue(data::fieldByName(table, "ROOTDIR")).assign("NEW LISTING");
    data::FieldValue(data::fieldByName(table, "NDXFILE")).assign("NEW");
    ASSERT_EQ(data::append(table), 0);
    // The appended record becomes number kRecords + 1 = 401. Skipping once from 400 must reach it,
    // and skipping once more must hit the end.
    ASSERT_EQ(data::goTo(table, kRecords), 0);
    ASSERT_EQ(data::skip(table, 1), 0);
    EXPECT_EQ(name(table), "NEW");
    EXPECT_EQ(memo(table), "NEW LISTING");
    ASSERT_EQ(data::skip(table, 1), 0);
    EXPECT_EQ(data::isEof(table), 1);
    // Both openings are closed so that the last pass reads only what reached the file.
    EXPECT_EQ(data::closeTable(other), 0);
    EXPECT_EQ(data::closeTable(table), 0);

    table = data::openTable(engine, "REG");
    ASSERT_EQ(data::recordCount(table), kRecords + 1);
    long seen = 0;
    for (; !data::isEof(table); data::skip(table, 1)) {
        const long n = data::recordNumber(table);
        // After reopening, record 150 keeps MINE, because that write came after THEIRS. Record 401
        // is NEW, and every other record is still CDn.
        const std::string wanted = n == 150            ? "MINE"
                                   : n == kRecords + 1 ? "NEW"
                                                       : "CD" + std::to_string(n);
        ASSERT_EQ(name(table), wanted);
        ++seen;
    }
    EXPECT_EQ(seen, kRecords + 1);
}
