// Moving through a table the engine reads ahead: records changed, appended or
// written back through it or through another opening are seen where they are.

#include <string>

#include "data/xbase_engine.h"
#include "engine_test_support.h"

namespace {

constexpr long kRecords = 400;  // more than one read-ahead window of records and memos

std::string listing(long n) {
    return std::string(static_cast<size_t>(100 + n * 7 % 900), 'L') + std::to_string(n);
}

std::string name(XbaseTable* table) {
    std::string text = FieldValue(fieldByName(table, "NDXFILE")).text();
    return text.substr(0, text.find(' '));
}

std::string memo(XbaseTable* table) {
    return MemoValue(fieldByName(table, "ROOTDIR")).text();
}

void makeRegistry(XbaseEngine& engine) {
    FieldDefList fields(engine);
    fields.add("ROOTDIR", 'M', 10, 0);
    fields.add("NDXFILE", 'C', 12, 0);
    XbaseTable* table = createTable(engine, "REG.DBF", fields, nullptr);
    ASSERT_TRUE(table);
    for (long n = 1; n <= kRecords; ++n) {
        appendStart(table);
        const std::string text = listing(n);
        MemoValue(fieldByName(table, "ROOTDIR")).assign(text.data(), text.size());
        FieldValue(fieldByName(table, "NDXFILE")).assign(("CD" + std::to_string(n)).c_str());
        append(table);
    }
    ASSERT_EQ(closeTable(table), 0);
}

}  // namespace

using XbaseReadAheadTest = EngineTest;

TEST_F(XbaseReadAheadTest, SkipSeesWritesBackAppendsAndAnotherOpeningsChanges) {
    XbaseEngine& engine = xbaseEngine();
    makeRegistry(engine);
    XbaseTable* table = openTable(engine, "REG");
    XbaseTable* other = openTable(engine, "REG");
    ASSERT_TRUE(table && other);
    for (long n = 1; n <= 100; ++n, skip(table, 1))
        ASSERT_EQ(name(table), "CD" + std::to_string(n));

    // Another opening changes a record the scan has read ahead.
    ASSERT_EQ(goTo(other, 150), 0);
    FieldValue(fieldByName(other, "NDXFILE")).assign("THEIRS");
    ASSERT_EQ(goTop(other), 0);
    ASSERT_EQ(skip(table, 49), 0);
    EXPECT_EQ(name(table), "THEIRS");

    // A change written back on the move is there when the scan comes back.
    FieldValue(fieldByName(table, "NDXFILE")).assign("MINE");
    MemoValue(fieldByName(table, "ROOTDIR")).assign("MY LISTING");
    ASSERT_EQ(skip(table, 1), 0);
    EXPECT_EQ(name(table), "CD151");
    EXPECT_EQ(memo(table), listing(151));
    ASSERT_EQ(goTo(table, 150), 0);
    EXPECT_EQ(name(table), "MINE");
    EXPECT_EQ(memo(table), "MY LISTING");

    // An appended record follows the last one.
    ASSERT_EQ(goTo(table, kRecords), 0);
    ASSERT_EQ(appendStart(table), 0);
    MemoValue(fieldByName(table, "ROOTDIR")).assign("NEW LISTING");
    FieldValue(fieldByName(table, "NDXFILE")).assign("NEW");
    ASSERT_EQ(append(table), 0);
    ASSERT_EQ(goTo(table, kRecords), 0);
    ASSERT_EQ(skip(table, 1), 0);
    EXPECT_EQ(name(table), "NEW");
    EXPECT_EQ(memo(table), "NEW LISTING");
    ASSERT_EQ(skip(table, 1), 0);
    EXPECT_EQ(isEof(table), 1);
    EXPECT_EQ(closeTable(other), 0);
    EXPECT_EQ(closeTable(table), 0);

    table = openTable(engine, "REG");
    ASSERT_EQ(recordCount(table), kRecords + 1);
    long seen = 0;
    for (; !isEof(table); skip(table, 1)) {
        const long n = recordNumber(table);
        const std::string wanted = n == 150            ? "MINE"
                                   : n == kRecords + 1 ? "NEW"
                                                       : "CD" + std::to_string(n);
        ASSERT_EQ(name(table), wanted);
        ++seen;
    }
    EXPECT_EQ(seen, kRecords + 1);
}
