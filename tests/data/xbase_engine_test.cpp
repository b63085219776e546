// The engine interface: positioning, the record buffer, numbers in fields, the
// error state and refused writes.

#include <algorithm>
#include <string>

#include "data/xbase_engine.h"
#include "engine_test_support.h"

using namespace table_test;

namespace {

XbaseTable* makeCatalogue(XbaseEngine& engine, const char* name, bool tag = true) {
    FieldDefList fields(engine);
    EXPECT_EQ(fields.add("filename  ", 'C', 12, 0), 0);
    EXPECT_EQ(fields.add("PATH", 'C', 45, 0), 0);
    EXPECT_EQ(fields.add("SIZE", 'N', 8, 0), 0);
    EXPECT_EQ(fields.add("DATE", 'D', 1, 0), 0);
    TagDefList tags(engine);
    EXPECT_EQ(tags.add("FILENAME", "FILENAME", nullptr, 0, 0), 0);
    return createTable(engine, name, fields, tag ? &tags : nullptr);
}

void appendFile(XbaseTable* table, const char* name, long size) {
    appendStart(table);
    FieldValue(fieldByName(table, "FILENAME")).assign(name);
    FieldValue(fieldByName(table, "PATH")).assign("\\DIR");
    FieldValue(fieldByName(table, "SIZE")).assignLong(size);
    FieldValue(fieldByName(table, "DATE")).assign("20240131");
    append(table);
}

int layout16(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::string fieldText(XbaseTable* table, const char* name) {
    return FieldValue(fieldByName(table, name)).text();
}

}  // namespace

using XbaseEngineTest = EngineTest;

TEST_F(XbaseEngineTest, CatalogueFieldsGiveRecordLength74AndHeaderLength161) {
    XbaseTable* table = makeCatalogue(xbaseEngine(), "CD000001");
    ASSERT_TRUE(table);
    EXPECT_EQ(xbaseEngine().errorCode, 0);
    ASSERT_EQ(closeTable(table), 0);
    const std::vector<uint8_t> bytes = readBytes(file("CD000001.DBF"));
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(bytes[0], 0x03);
    EXPECT_EQ(layout16(bytes, 8), 161);
    EXPECT_EQ(layout16(bytes, 10), 74);
    EXPECT_EQ(bytes[28], 0x01);  // production index
    EXPECT_TRUE(fileExists(file("CD000001.CDX")));
}

TEST_F(XbaseEngineTest, NumbersAreRightJustifiedOrStars) {
    XbaseTable* table = makeCatalogue(xbaseEngine(), "NUMBERS.DBF", false);
    ASSERT_TRUE(table);
    struct Case {
        long value;
        const char* stored;
    } cases[] = {{123, "     123"},      {123456789, "********"}, {-5, "      -5"},
                 {12345678, "12345678"}, {-1234567, "-1234567"},  {-12345678, "********"},
                 {0, "       0"}};
    appendStart(table);
    FieldValue size(fieldByName(table, "SIZE"));
    for (const Case& c : cases) {
        size.assignLong(c.value);
        EXPECT_EQ(std::string(size.contents(), 8), c.stored) << c.value;
        EXPECT_EQ(std::string(size.text()), c.stored);
        if (c.stored[0] != '*') {
            EXPECT_EQ(size.asLong(), c.value);
        }
    }
    EXPECT_EQ(size.type(), 'N');

    // With decimals the whole number gets zeros after the point.
    FieldDefList fields(xbaseEngine());
    fields.add("AMOUNT", 'N', 8, 2);
    XbaseTable* amounts = createTable(xbaseEngine(), "AMOUNTS.DBF", fields, nullptr);
    ASSERT_TRUE(amounts);
    appendStart(amounts);
    FieldValue amount(fieldByName(amounts, "AMOUNT"));
    for (const Case& c : {Case{123, "  123.00"}, Case{-5, "   -5.00"}, Case{12345, "12345.00"},
                          Case{123456, "********"}, Case{-12345, "********"}}) {
        amount.assignLong(c.value);
        EXPECT_EQ(std::string(amount.contents(), 8), c.stored) << c.value;
    }
    FieldValue name(fieldByName(table, "filename"));
    name.assign("A-NAME-LONGER-THAN-12");
    EXPECT_EQ(std::string(name.text()), "A-NAME-LONGE");
    name.assign("AB", 1);
    EXPECT_EQ(std::string(name.text()), "A           ");
    EXPECT_EQ(name.firstChar(), 'A');
}

TEST_F(XbaseEngineTest, EmptyTableIsAtEndAndDeletionMarksCountUntilPack) {
    XbaseTable* table = makeCatalogue(xbaseEngine(), "CAT.DBF");
    ASSERT_TRUE(table);
    goTop(table);
    EXPECT_NE(isEof(table), 0);
    EXPECT_EQ(recordCount(table), 0);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) appendFile(table, name, 10);
    EXPECT_EQ(recordCount(table), 3);
    goTo(table, 2);
    markDeleted(table);
    EXPECT_NE(isDeleted(table), 0);
    goTop(table);
    EXPECT_EQ(isDeleted(table), 0);
    skip(table, 1);
    EXPECT_NE(isDeleted(table), 0) << "the mark was written back when the table moved";
    EXPECT_EQ(recordCount(table), 3);
    recall(table);
    markDeleted(table);
    pack(table);
    EXPECT_EQ(recordCount(table), 2);
    EXPECT_EQ(fieldText(table, "FILENAME"), "A.TXT       ");
    skip(table, 1);
    EXPECT_EQ(fieldText(table, "FILENAME"), "C.TXT       ");
    skip(table, 1);
    EXPECT_NE(isEof(table), 0);
    EXPECT_EQ(fieldText(table, "FILENAME"), std::string(12, ' ')) << "blank buffer at the end";
    EXPECT_EQ(xbaseEngine().errorCode, 0);
}

TEST_F(XbaseEngineTest, ChangedRecordIsWrittenBackOnMoveOnCloseAndAtEngineEnd) {
    {
        XbaseEngine engine;
        engine.refuseOverwrite = false;
        XbaseTable* table = makeCatalogue(engine, "KEEP.DBF");
        ASSERT_TRUE(table);
        appendFile(table, "ONE", 1);
        appendFile(table, "TWO", 2);
        goTop(table);
        FieldValue(fieldByName(table, "SIZE")).assignLong(111);
        skip(table, 1);
        FieldValue(fieldByName(table, "SIZE")).assignLong(222);
        // The engine goes out of scope with the table open and record 2 changed.
    }
    XbaseTable* table = openTable(xbaseEngine(), "KEEP");
    ASSERT_TRUE(table);
    EXPECT_EQ(FieldValue(fieldByName(table, "SIZE")).asLong(), 111);
    skip(table, 1);
    EXPECT_EQ(FieldValue(fieldByName(table, "SIZE")).asLong(), 222);
    FieldValue(fieldByName(table, "SIZE")).assignLong(333);
    ASSERT_EQ(closeTable(table), 0);
    table = openTable(xbaseEngine(), "KEEP.DBF");
    goTo(table, 2);
    EXPECT_EQ(FieldValue(fieldByName(table, "SIZE")).asLong(), 333);
}

TEST_F(XbaseEngineTest, MissingFileIsSilentErrorCode70) {
    XbaseEngine& engine = xbaseEngine();
    EXPECT_EQ(openTable(engine, "CTL\\_MDC.DBF"), nullptr);
    EXPECT_EQ(engine.errorCode, 70);
    EXPECT_EQ(reportText(), "") << "nothing reported";
    // A later open resets the soft error.
    closeTable(makeCatalogue(engine, "HERE.DBF"));
    EXPECT_NE(openTable(engine, "HERE"), nullptr);
    EXPECT_EQ(engine.errorCode, 0);
}

TEST_F(XbaseEngineTest, ShownErrorsStopEveryTableOperation) {
    XbaseEngine& engine = xbaseEngine();
    XbaseTable* table = makeCatalogue(engine, "ERR.DBF");
    appendFile(table, "ONE", 1);
    FieldValue unknown(fieldByName(table, "NOSUCH"));
    EXPECT_LT(engine.errorCode, 0);
    EXPECT_NE(reportText().find("NOSUCH"), std::string::npos);
    EXPECT_FALSE(unknown.isBound());
    EXPECT_EQ(std::string(unknown.text()), "");
    EXPECT_EQ(unknown.asLong(), 0);
    EXPECT_EQ(unknown.firstChar(), ' ');
    unknown.assign("ignored");
    unknown.assignLong(5);
    EXPECT_EQ(goTop(table), -1);
    EXPECT_EQ(skip(table, 1), -1);
    EXPECT_EQ(recordCount(table), -1);
    EXPECT_EQ(append(table), -1);
    EXPECT_EQ(openTable(engine, "ERR"), nullptr);
    EXPECT_NE(isEof(nullptr), 0) << "loops over a missing table end";
    engine.errorCode = 0;
    EXPECT_EQ(recordCount(table), 1) << "nothing was appended while failed";
}

TEST_F(XbaseEngineTest, BadPositioningIsReported) {
    XbaseEngine& engine = xbaseEngine();
    XbaseTable* table = makeCatalogue(engine, "POS.DBF");
    appendFile(table, "ONE", 1);
    EXPECT_EQ(goTo(table, 2), -1);
    EXPECT_LT(engine.errorCode, 0);
    EXPECT_NE(reportText().find("record 2 does not exist"), std::string::npos) << reportText();
}

TEST_F(XbaseEngineTest, AccessorOfAClosedTableReadsEmpty) {
    XbaseTable* table = makeCatalogue(xbaseEngine(), "GONE.DBF");
    appendFile(table, "ONE", 1);
    FieldValue name(fieldByName(table, "FILENAME"));
    EXPECT_EQ(std::string(name.text()), "ONE         ");
    closeTable(table);
    EXPECT_EQ(std::string(name.text()), "");
    name.assign("nothing happens");
}

TEST_F(XbaseEngineTest, MemoTextsRoundTripAndAppendStartIsAbandonedByMoving) {
    XbaseEngine& engine = xbaseEngine();
    FieldDefList fields(engine);
    fields.add("ROOTDIR", 'M', 10, 0);
    fields.add("NDXFILE", 'C', 12, 0);
    XbaseTable* table = createTable(engine, "REG.DBF", fields, nullptr);
    ASSERT_TRUE(table);
    const std::string listing = std::string("A.TXT\r\nB\0C\r\n", 12) + std::string(300, 'x');
    appendStart(table);
    MemoValue(fieldByName(table, "ROOTDIR")).assign(listing.data(), listing.size());
    FieldValue(fieldByName(table, "NDXFILE")).assign("CD000001.DBF");
    append(table);
    appendStart(table);
    FieldValue(fieldByName(table, "NDXFILE")).assign("ABANDONED");
    goTop(table);
    EXPECT_EQ(recordCount(table), 1);
    closeTable(table);
    table = openTable(engine, "REG");
    MemoValue rootdir(fieldByName(table, "ROOTDIR"));
    EXPECT_EQ(rootdir.text(), listing);
    EXPECT_EQ(MemoValue(fieldByName(table, "NDXFILE")).text(), "CD000001.DBF");
    EXPECT_EQ(rootdir.type(), 'M');
}

TEST_F(XbaseEngineTest, DefinitionListsCleanNamesAndRefuseBadOnes) {
    FieldDefList fields(xbaseEngine());
    EXPECT_EQ(fields.add("averyverylongname  ", 'c', 5, 0), 0);
    EXPECT_EQ(fields.fields()[0].name, "AVERYVERYL");
    EXPECT_EQ(fields.add("AVERYVERYLONG", 'C', 5, 0), -1) << "same name after cutting";
    EXPECT_EQ(fields.add("", 'C', 5, 0), -1);
    EXPECT_EQ(fields.add("X", 'Q', 5, 0), -1);
    EXPECT_EQ(fields.add("Y", 'N', 0, 0), -1);
    EXPECT_EQ(fields.add("Z", 'L', 9, 0), 0);
    EXPECT_EQ(fields.fields()[1].length, 1u);
    TagDefList tags(xbaseEngine());
    EXPECT_EQ(tags.add("filename", "FILENAME", nullptr, 0, 0), 0);
    EXPECT_EQ(tags.add("FILENAME", "PATH", nullptr, 0, 0), -1);
    EXPECT_EQ(tags.tags()[0].name, "FILENAME");
}

TEST_F(XbaseEngineTest, FailedCreationIsReportedAndLeavesNothingOpen) {
    XbaseEngine& engine = xbaseEngine();
    FieldDefList fields(engine);
    fields.add("NAME", 'C', 10, 0);
    TagDefList tags(engine);
    tags.add("BAD", "NOSUCHFIELD+", nullptr, 0, 0);
    EXPECT_EQ(createTable(engine, "NOPE\\X.DBF", fields, nullptr), nullptr);
    EXPECT_LT(engine.errorCode, 0);
    EXPECT_NE(reportText().find("Cannot create"), std::string::npos);
    engine.errorCode = 0;
    EXPECT_EQ(createTable(engine, "BADTAG.DBF", fields, &tags), nullptr);
    EXPECT_LT(engine.errorCode, 0);
    EXPECT_FALSE(fileExists(file("BADTAG.DBF")));
    EXPECT_EQ(engine.openCount(), 0u);
}

TEST_F(XbaseEngineTest, WritesToATableWithAnUnmaintainableTagAreReportedAndChangeNothing) {
    REQUIRE_FOREIGN_SAMPLES();
    copySet("vfp-cp936-app", dir());
    const std::vector<uint8_t> before = readBytes(file("setpath.DBF"));
    XbaseEngine& engine = xbaseEngine();
    XbaseTable* table = openTable(engine, "SETPATH.DBF");  // any letter case
    ASSERT_TRUE(table);
    EXPECT_EQ(recordCount(table), 90);
    EXPECT_EQ(std::string(FieldValue(fieldByName(table, "COMPANY")).text()), "Zhaoheng  ");
    struct Step {
        const char* what;
        void (*run)(XbaseTable*);
    } steps[] = {
        {"field change written back",
         [](XbaseTable* t) {
             FieldValue(fieldByName(t, "REMARKS")).assign("changed");
             skip(t, 1);
         }},
        {"deletion mark",
         [](XbaseTable* t) {
             recall(t);
             markDeleted(t);
             goTop(t);
         }},
        {"append", [](XbaseTable* t) { appendBlank(t); }},
        {"pack", [](XbaseTable* t) { pack(t); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        kept().reports.clear();
        engine.errorCode = 0;
        goTo(table, 2);
        step.run(table);
        EXPECT_LT(engine.errorCode, 0);
        EXPECT_NE(reportText().find("PINYIN"), std::string::npos) << reportText();
    }
    engine.errorCode = 0;
    EXPECT_EQ(closeTable(table), 0);
    EXPECT_EQ(readBytes(file("setpath.DBF")), before);
}

TEST_F(XbaseEngineTest, CatalogueIndexReadsBackInTagOrderInIndexDump) {
    XbaseTable* table = makeCatalogue(xbaseEngine(), "CD000002.DBF");
    const char* names[] = {"ZETA.TXT", "alpha.doc", "BETA.EXE", "ALPHA.DOC", "BETA.EXE", "_X"};
    for (const char* name : names) appendFile(table, name, 1);
    goTo(table, 3);
    markDeleted(table);
    pack(table);
    appendFile(table, "AAA", 7);
    ASSERT_EQ(closeTable(table), 0);
    int status = 0;
    const std::string listing =
        run("index_dump --type=char " + quote(file("CD000002.CDX")) + " FILENAME", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listing, "AAA 6\nALPHA.DOC 3\nBETA.EXE 4\nZETA.TXT 1\n_X 5\nalpha.doc 2\n");
    const std::string check = run(
        std::string(TALLISK_BINARY_DIR) + "/app/tallisk-tool check " + quote(file("CD000002.DBF")),
        &status);
    EXPECT_EQ(status, 0) << check;
}

TEST_F(XbaseEngineTest, ADamagedMemoCanBeComparedWithoutStoppingTheEngine) {
    XbaseEngine& engine = xbaseEngine();
    FieldDefList fields(engine);
    fields.add("ROOTDIR", 'M', 10, 0);
    fields.add("NDXFILE", 'C', 12, 0);
    XbaseTable* table = createTable(engine, "REG.DBF", fields, nullptr);
    ASSERT_TRUE(table);
    appendStart(table);
    MemoValue(fieldByName(table, "ROOTDIR")).assign("A.TXT\r\n");
    append(table);
    // A block number far past the end of the memo file, as a damaged table holds it.
    FieldValue(fieldByName(table, "ROOTDIR")).assign("  99999999");
    MemoValue rootdir(fieldByName(table, "ROOTDIR"));
    bool equal = true;
    std::string error;
    EXPECT_FALSE(rootdir.compare("A.TXT\r\n", equal, error));
    EXPECT_FALSE(equal);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(engine.errorCode, 0) << "the record can be passed over";
    EXPECT_EQ(skip(table, 1), 0);
    // The plain comparison still stops the engine with its report.
    goTop(table);
    FieldValue(fieldByName(table, "ROOTDIR")).assign("  99999999");
    EXPECT_FALSE(rootdir.equals("A.TXT\r\n"));
    EXPECT_LT(engine.errorCode, 0);
}

TEST_F(XbaseEngineTest, HasFieldAsksWithoutAReport) {
    XbaseEngine& engine = xbaseEngine();
    XbaseTable* table = makeCatalogue(engine, "HAS.DBF");
    EXPECT_TRUE(hasField(table, "filename"));
    EXPECT_FALSE(hasField(table, "HIGHNDX"));
    EXPECT_EQ(engine.errorCode, 0);
    EXPECT_TRUE(kept().reports.empty()) << "nothing reported: " << reportText();
    EXPECT_FALSE(hasField(nullptr, "FILENAME"));
}
