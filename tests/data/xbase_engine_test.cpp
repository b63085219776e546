// The engine interface: positioning, the record buffer, numbers in fields, the
// error state and refused writes.

#include <algorithm>
#include <string>

#include "data/xbase_engine.h"
#include "engine_test_support.h"

using namespace table_test;

namespace {

// Builds a catalogue of FILENAME C(12), PATH C(45), SIZE N(8,0) and DATE. The tag list is passed
// only when tag is true, and nullptr means no index is built. The lower-case padded field name is
// accepted and cleaned to FILENAME, which the tag expression and later lookups then use.
data::XbaseTable* makeCatalogue(data::XbaseEngine& engine, const char* name, bool tag = true) {
    data::FieldDefList fields(engine);
    EXPECT_EQ(fields.add("filename  ", 'C', 12, 0), 0);
    EXPECT_EQ(fields.add("PATH", 'C', 45, 0), 0);
    EXPECT_EQ(fields.add("SIZE", 'N', 8, 0), 0);
    EXPECT_EQ(fields.add("DATE", 'D', 1, 0), 0);
    data::TagDefList tags(engine);
    EXPECT_EQ(tags.add("FILENAME", "FILENAME", nullptr, 0, 0), 0);
    return data::createTable(engine, name, fields, tag ? &tags : nullptr);
}

// appendStart opens a new record buffer, each field is assigned through a FieldValue bound to it,
// and append writes the record. DATE is given as eight-digit year, month, day text.
void appendFile(data::XbaseTable* table, const char* name, long size) {
    data::appendStart(table);
    data::FieldValue(data::fieldByName(table, "FILENAME")).assign(name);
    data::FieldValue(data::fieldByName(table, "PATH")).assign("\\DIR");
    data::FieldValue(data::fieldByName(table, "SIZE")).assignLong(size);
    data::FieldValue(data::fieldByName(table, "DATE")).assign("20240131");
    data::append(table);
}

int layout16(const std::vector<uint8_t>& bytes, size_t at) {
    // Reads a little-endian 16-bit value, the byte order of the header's length fields.
    return bytes[at] | bytes[at + 1] << 8;
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::string fieldText(data::XbaseTable* table, const char* name) {
    return data::FieldValue(data::fieldByName(table, name)).text();
}

}  // namespace

using XbaseEngineTest = EngineTest;

TEST_F(XbaseEngineTest, CatalogueFieldsGiveRecordLength74AndHeaderLength161) {
    data::XbaseTable* table = makeCatalogue(data::xbaseEngine(), "CD000001");
    ASSERT_TRUE(table);
    EXPECT_EQ(data::xbaseEngine().errorCode, 0);
    ASSERT_EQ(data::closeTable(table), 0);
    const std::vector<uint8_t> bytes = readBytes(file("CD000001.DBF"));
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(bytes[0], 0x03);
    // The header is 161 bytes: 32 for the fixed header, 32 per field for four fields, and one
    // terminator byte.
    EXPECT_EQ(layout16(bytes, 8), 161);
    // The record is 74 bytes: one deletion-flag byte plus 12 + 45 + 8 + 8, because the date field
    // takes eight characters even though length 1 was asked for.
    EXPECT_EQ(layout16(bytes, 10), 74);
    // Header byte 28 set to 0x01 marks the table as having a production index, the .CDX file
    // checked next.
    EXPECT_EQ(bytes[28], 0x01);  // production index
    EXPECT_TRUE(fileExists(file("CD000001.CDX")));
}

TEST_F(XbaseEngineTest, NumbersAreRightJustifiedOrStars) {
    data::XbaseTable* table = makeCatalogue(data::xbaseEngine(), "NUMBERS.DBF", false);
    ASSERT_TRUE(table);
    struct Case {
        long value;
        const char* stored;
    } cases[] = {{123, "     123"},      {123456789, "********"}, {-5, "      -5"},
                 {12345678, "12345678"}, {-1234567, "-1234567"},  {-12345678, "********"},
                 {0, "       0"}};
    data::appendStart(table);
    data::FieldValue size(data::fieldByName(table, "SIZE"));
    for (const Case& c : cases) {
        size.assignLong(c.value);
        EXPECT_EQ(std::string(size.contents(), 8), c.stored) << c.value;
        EXPECT_EQ(std::string(size.text()), c.stored);
        // Star-filled contents do not read back as the value written, so asLong is checked only
        // for values that fit.
        if (c.stored[0] != '*') {
            EXPECT_EQ(size.asLong(), c.value);
        }
    }
    EXPECT_EQ(size.type(), 'N');

    // With decimals the whole number gets zeros after the point.
    data::FieldDefList fields(data::xbaseEngine());
    // With two decimals, ".00" takes three of the eight characters, which leaves five for the sign
    // and whole digits. 123456 and -12345 both need six, so they become stars.
    fields.add("AMOUNT", 'N', 8, 2);
    data::XbaseTable* amounts =
        data::createTable(data::xbaseEngine(), "AMOUNTS.DBF", fields, nullptr);
    ASSERT_TRUE(amounts);
    data::appendStart(amounts);
    data::FieldValue amount(data::fieldByName(amounts, "AMOUNT"));
    for (const Case& c : {Case{123, "  123.00"}, Case{-5, "   -5.00"}, Case{12345, "12345.00"},
                          Case{123456, "********"}, Case{-12345, "********"}}) {
        amount.assignLong(c.value);
        EXPECT_EQ(std::string(amount.contents(), 8), c.stored) << c.value;
    }
    // Field lookup does not depend on letter case: "filename" finds FILENAME.
    data::FieldValue name(data::fieldByName(table, "filename"));
    name.assign("A-NAME-LONGER-THAN-12");
    EXPECT_EQ(std::string(name.text()), "A-NAME-LONGE");
    // The length argument limits how much of the source is taken: only "A" is stored, and the rest
    // of the twelve characters is padded with blanks.
    name.assign("AB", 1);
    EXPECT_EQ(std::string(name.text()), "A           ");
    EXPECT_EQ(name.firstChar(), 'A');
}

TEST_F(XbaseEngineTest, EmptyTableIsAtEndAndDeletionMarksCountUntilPack) {
    data::XbaseTable* table = makeCatalogue(data::xbaseEngine(), "CAT.DBF");
    ASSERT_TRUE(table);
    data::goTop(table);
    // goTop on an empty table leaves it at end of file.
    EXPECT_NE(data::isEof(table), 0);
    EXPECT_EQ(data::recordCount(table), 0);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) appendFile(table, name, 10);
    EXPECT_EQ(data::recordCount(table), 3);
    data::goTo(table, 2);
    data::markDeleted(table);
    EXPECT_NE(data::isDeleted(table), 0);
    data::goTop(table);
    EXPECT_EQ(data::isDeleted(table), 0);
    data::skip(table, 1);
    // The deletion mark set on record 2 was stored when goTop moved away, and it is seen again on
    // return.
    EXPECT_NE(data::isDeleted(table), 0) << "the mark was written back when the table moved";
    // Marked records still count until the table is packed.
    EXPECT_EQ(data::recordCount(table), 3);
    data::recall(table);
    // recall and then markDeleted leave record 2 marked again, which is what the pack removes.
    data::markDeleted(table);
    data::pack(table);
    // After the pack the table is on record 1, A.TXT, and C.TXT follows because B.TXT is gone.
    EXPECT_EQ(data::recordCount(table), 2);
    EXPECT_EQ(fieldText(table, "FILENAME"), "A.TXT       ");
    data::skip(table, 1);
    EXPECT_EQ(fieldText(table, "FILENAME"), "C.TXT       ");
    data::skip(table, 1);
    EXPECT_NE(data::isEof(table), 0);
    // Skipping past the last record sets end of file, and the record buffer reads as blanks.
    EXPECT_EQ(fieldText(table, "FILENAME"), std::string(12, ' ')) << "blank buffer at the end";
    EXPECT_EQ(data::xbaseEngine().errorCode, 0);
}

TEST_F(XbaseEngineTest, ChangedRecordIsWrittenBackOnMoveOnCloseAndAtEngineEnd) {
    {
        data::XbaseEngine engine;
        // A local engine is used so that its destruction, with the table still open, can be
        // observed.
        engine.refuseOverwrite = false;
        data::XbaseTable* table = makeCatalogue(engine, "KEEP.DBF");
        ASSERT_TRUE(table);
        appendFile(table, "ONE", 1);
        appendFile(table, "TWO", 2);
        data::goTop(table);
        data::FieldValue(data::fieldByName(table, "SIZE")).assignLong(111);
        data::skip(table, 1);
        data::FieldValue(data::fieldByName(table, "SIZE")).assignLong(222);
        // The engine goes out of scope with the table open and record 2 changed.
    }
    // Record 1's change was written when skip moved away from it, and record 2's when the local
    // engine was destroyed. Opening by "KEEP" without an extension finds KEEP.DBF.
    data::XbaseTable* table = data::openTable(data::xbaseEngine(), "KEEP");
    ASSERT_TRUE(table);
    EXPECT_EQ(data::FieldValue(data::fieldByName(table, "SIZE")).asLong(), 111);
    data::skip(table, 1);
    EXPECT_EQ(data::FieldValue(data::fieldByName(table, "SIZE")).asLong(), 222);
    data::FieldValue(data::fieldByName(table, "SIZE")).assignLong(333);
    // closeTable writes back the pending change to record 2, so 333 is read after reopening.
    ASSERT_EQ(data::closeTable(table), 0);
    table = data::openTable(data::xbaseEngine(), "KEEP.DBF");
    data::goTo(table, 2);
    EXPECT_EQ(data::FieldValue(data::fieldByName(table, "SIZE")).asLong(), 333);
}

TEST_F(XbaseEngineTest, MissingFileIsSilentErrorCode70) {
    data::XbaseEngine& engine = data::xbaseEngine();
    EXPECT_EQ(data::openTable(engine, "CTL\\_MDC.DBF"), nullptr);
    // A missing file gives a null table and error code 70 without any report. It is a soft error
    // that does not block later calls.
    EXPECT_EQ(engine.errorCode, 70);
    EXPECT_EQ(reportText(), "") << "nothing reported";
    // A later open resets the soft error.
    data::closeTable(makeCatalogue(engine, "HERE.DBF"));
    // The successful open clears the soft error code back to 0.
    EXPECT_NE(data::openTable(engine, "HERE"), nullptr);
    EXPECT_EQ(engine.errorCode, 0);
}

TEST_F(XbaseEngineTest, ShownErrorsStopEveryTableOperation) {
    data::XbaseEngine& engine = data::xbaseEngine();
    data::XbaseTable* table = makeCatalogue(engine, "ERR.DBF");
    appendFile(table, "ONE", 1);
    // An unknown field name sets a negative error code and reports the name, and the FieldValue
    // stays unbound.
    data::FieldValue unknown(data::fieldByName(table, "NOSUCH"));
    EXPECT_LT(engine.errorCode, 0);
    EXPECT_NE(reportText().find("NOSUCH"), std::string::npos);
    EXPECT_FALSE(unknown.isBound());
    EXPECT_EQ(std::string(unknown.text()), "");
    EXPECT_EQ(unknown.asLong(), 0);
    // An unbound value reads as empty text, 0 and a blank first character, and the two assignments
    // that follow are ignored.
    EXPECT_EQ(unknown.firstChar(), ' ');
    unknown.assign("ignored");
    unknown.assignLong(5);
    // While the error code is negative, every table operation refuses with -1, or null for
    // openTable, until the code is cleared.
    EXPECT_EQ(data::goTop(table), -1);
    EXPECT_EQ(data::skip(table, 1), -1);
    EXPECT_EQ(data::recordCount(table), -1);
    EXPECT_EQ(data::append(table), -1);
    EXPECT_EQ(data::openTable(engine, "ERR"), nullptr);
    // isEof on a null table is nonzero, so loops over a table that failed to open end at once.
    EXPECT_NE(data::isEof(nullptr), 0) << "loops over a missing table end";
    engine.errorCode = 0;
    // The count is still 1, which shows that the append made during the error state had no effect.
    EXPECT_EQ(data::recordCount(table), 1) << "nothing was appended while failed";
}

TEST_F(XbaseEngineTest, BadPositioningIsReported) {
    data::XbaseEngine& engine = data::xbaseEngine();
    data::XbaseTable* table = makeCatalogue(engine, "POS.DBF");
    appendFile(table, "ONE", 1);
    // Only one record exists, so goTo(2) fails, sets a negative error, and reports the missing
    // record number.
    EXPECT_EQ(data::goTo(table, 2), -1);
    EXPECT_LT(engine.errorCode, 0);
    EXPECT_NE(reportText().find("record 2 does not exist"), std::string::npos) << reportText();
}

TEST_F(XbaseEngineTest, AccessorOfAClosedTableReadsEmpty) {
    data::XbaseTable* table = makeCatalogue(data::xbaseEngine(), "GONE.DBF");
    appendFile(table, "ONE", 1);
    data::FieldValue name(data::fieldByName(table, "FILENAME"));
    EXPECT_EQ(std::string(name.text()), "ONE         ");
    data::closeTable(table);
    // A FieldValue bound before closeTable reads as empty afterwards, and assigning through it
    // does nothing.
    EXPECT_EQ(std::string(name.text()), "");
    name.assign("nothing happens");
}

TEST_F(XbaseEngineTest, MemoTextsRoundTripAndAppendStartIsAbandonedByMoving) {
    data::XbaseEngine& engine = data::xbaseEngine();
    data::FieldDefList fields(engine);
    fields.add("ROOTDIR", 'M', 10, 0);
    fields.add("NDXFILE", 'C', 12, 0);
    data::XbaseTable* table = data::createTable(engine, "REG.DBF", fields, nullptr);
    ASSERT_TRUE(table);
    // The first part is built with an explicit length of 12 so that the NUL byte and the CR/LF
    // pairs are kept. The 300 "x" characters then make the memo longer than the ten-character
    // field that holds its reference.
    const std::string listing = std::string("A.TXT\r\nB\0C\r\n", 12) + std::string(300, 'x');
    data::appendStart(table);
    data::MemoValue(data::fieldByName(table, "ROOTDIR")).assign(listing.data(), listing.size());
    data::FieldValue(data::fieldByName(table, "NDXFILE")).assign("CD000001.DBF");
    data::append(table);
    // This record is started but never appended. Moving with goTop discards it, so the count stays
    // at 1.
    data::appendStart(table);
    data::FieldValue(data::fieldByName(table, "NDXFILE")).assign("ABANDONED");
    data::goTop(table);
    EXPECT_EQ(data::recordCount(table), 1);
    data::closeTable(table);
    table = data::openTable(engine, "REG");
    data::MemoValue rootdir(data::fieldByName(table, "ROOTDIR"));
    EXPECT_EQ(rootdir.text(), listing);
    // A MemoValue bound to a character field returns that field's text.
    EXPECT_EQ(data::MemoValue(data::fieldByName(table, "NDXFILE")).text(), "CD000001.DBF");
    EXPECT_EQ(rootdir.type(), 'M');
}

TEST_F(XbaseEngineTest, DefinitionListsCleanNamesAndRefuseBadOnes) {
    data::FieldDefList fields(data::xbaseEngine());
    // Names are trimmed, upper-cased and cut to ten characters, and the type letter is accepted in
    // lower case.
    EXPECT_EQ(fields.add("averyverylongname  ", 'c', 5, 0), 0);
    EXPECT_EQ(fields.fields()[0].name, "AVERYVERYL");
    // "AVERYVERYLONG" cuts down to the same ten characters as the first name, so it is refused as
    // a duplicate.
    EXPECT_EQ(fields.add("AVERYVERYLONG", 'C', 5, 0), -1) << "same name after cutting";
    EXPECT_EQ(fields.add("", 'C', 5, 0), -1);
    // An empty name, an unknown type "Q", and a zero length for an N field are each refused with
    // -1.
    EXPECT_EQ(fields.add("X", 'Q', 5, 0), -1);
    EXPECT_EQ(fields.add("Y", 'N', 0, 0), -1);
    EXPECT_EQ(fields.add("Z", 'L', 9, 0), 0);
    // A logical field's length is forced to 1, whatever was asked for.
    EXPECT_EQ(fields.fields()[1].length, 1u);
    data::TagDefList tags(data::xbaseEngine());
    EXPECT_EQ(tags.add("filename", "FILENAME", nullptr, 0, 0), 0);
    // Tag names are upper-cased before the duplicate check, so "FILENAME" clashes with the earlier
    // "filename".
    EXPECT_EQ(tags.add("FILENAME", "PATH", nullptr, 0, 0), -1);
    EXPECT_EQ(tags.tags()[0].name, "FILENAME");
}

TEST_F(XbaseEngineTest, FailedCreationIsReportedAndLeavesNothingOpen) {
    data::XbaseEngine& engine = data::xbaseEngine();
    data::FieldDefList fields(engine);
    fields.add("NAME", 'C', 10, 0);
    data::TagDefList tags(engine);
    tags.add("BAD", "NOSUCHFIELD+", nullptr, 0, 0);
    // Creating inside the missing NOPE folder fails with a "Cannot create" report and a negative
    // error code.
    EXPECT_EQ(data::createTable(engine, "NOPE\\X.DBF", fields, nullptr), nullptr);
    EXPECT_LT(engine.errorCode, 0);
    EXPECT_NE(reportText().find("Cannot create"), std::string::npos);
    // The negative code would block the next create, so it is cleared first.
    engine.errorCode = 0;
    EXPECT_EQ(data::createTable(engine, "BADTAG.DBF", fields, &tags), nullptr);
    EXPECT_LT(engine.errorCode, 0);
    // A tag expression naming a field that does not exist fails the creation and leaves neither a
    // .DBF file nor an open table.
    EXPECT_FALSE(fileExists(file("BADTAG.DBF")));
    EXPECT_EQ(engine.openCount(), 0u);
}

TEST_F(XbaseEngineTest, WritesToATableWithAnUnmaintainableTagAreReportedAndChangeNothing) {
    // REQUIRE_FOREIGN_SAMPLES guards this test, which depends on a sample table set copied in on
    // the next step.
    REQUIRE_FOREIGN_SAMPLES();
    copySet("vfp-cp936-app", dir());
    const std::vector<uint8_t> before = readBytes(file("setpath.DBF"));
    data::XbaseEngine& engine = data::xbaseEngine();
    // The file on disk is "setpath.DBF", and opening "SETPATH.DBF" finds it.
    data::XbaseTable* table = data::openTable(engine, "SETPATH.DBF");  // any letter case
    ASSERT_TRUE(table);
    EXPECT_EQ(data::recordCount(table), 90);
    EXPECT_EQ(std::string(data::FieldValue(data::fieldByName(table, "COMPANY")).text()),
              "Zhaoheng  ");
    // Each step is a different path that writes to the table: writing back a field change when
    // moving, writing a deletion mark, appending, and packing.
    struct Step {
        const char* what;
        void (*run)(data::XbaseTable*);
    } steps[] = {
        {"field change written back",
         [](data::XbaseTable* t) {
             data::FieldValue(data::fieldByName(t, "REMARKS")).assign("changed");
             data::skip(t, 1);
         }},
        {"deletion mark",
         [](data::XbaseTable* t) {
             data::recall(t);
             data::markDeleted(t);
             data::goTop(t);
         }},
        {"append", [](data::XbaseTable* t) { data::appendBlank(t); }},
        {"pack", [](data::XbaseTable* t) { data::pack(t); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Reports and the error code are reset before each step, because a negative code left by
        // the previous step would stop the next one before it reached the write.
        kept().reports.clear();
        engine.errorCode = 0;
        data::goTo(table, 2);
        step.run(table);
        EXPECT_LT(engine.errorCode, 0);
        // Every refused write reports the PINYIN tag by name.
        EXPECT_NE(reportText().find("PINYIN"), std::string::npos) << reportText();
    }
    engine.errorCode = 0;
    EXPECT_EQ(data::closeTable(table), 0);
    // After all the refused writes and a clean close, the file's bytes are unchanged.
    EXPECT_EQ(readBytes(file("setpath.DBF")), before);
}

TEST_F(XbaseEngineTest, CatalogueIndexReadsBackInTagOrderInIndexDump) {
    data::XbaseTable* table = makeCatalogue(data::xbaseEngine(), "CD000002.DBF");
    const char* names[] = {"ZETA.TXT", "alpha.doc", "BETA.EXE", "ALPHA.DOC", "BETA.EXE", "_X"};
    for (const char* name : names) appendFile(table, name, 1);
    data::goTo(table, 3);
    // Record 3, the first BETA.EXE, is removed. After the pack, records 4 to 6 become 3 to 5, and
    // the appended AAA becomes record 6.
    data::markDeleted(table);
    data::pack(table);
    appendFile(table, "AAA", 7);
    ASSERT_EQ(data::closeTable(table), 0);
    int status = 0;
    const std::string listing =
        run("index_dump --type=char " + quote(file("CD000002.CDX")) + " FILENAME", &status);
    EXPECT_EQ(status, 0);
    // Keys come back in byte order, so upper-case names come before "_X" and lower-case
    // "alpha.doc" comes last. Each key is followed by its record number after the pack.
    EXPECT_EQ(listing, "AAA 6\nALPHA.DOC 3\nBETA.EXE 4\nZETA.TXT 1\n_X 5\nalpha.doc 2\n");
    const std::string check = run(
        std::string(TALLISK_BINARY_DIR) + "/app/tallisk-tool check " + quote(file("CD000002.DBF")),
        &status);
    EXPECT_EQ(status, 0) << check;
}

TEST_F(XbaseEngineTest, ADamagedMemoCanBeComparedWithoutStoppingTheEngine) {
    data::XbaseEngine& engine = data::xbaseEngine();
    data::FieldDefList fields(engine);
    fields.add("ROOTDIR", 'M', 10, 0);
    fields.add("NDXFILE", 'C', 12, 0);
    data::XbaseTable* table = data::createTable(engine, "REG.DBF", fields, nullptr);
    ASSERT_TRUE(table);
    data::appendStart(table);
    data::MemoValue(data::fieldByName(table, "ROOTDIR")).assign("A.TXT\r\n");
    data::append(table);
    // A block number far past the end of the memo file, as a damaged table holds it.
    data::FieldValue(data::fieldByName(table, "ROOTDIR")).assign("  99999999");
    data::MemoValue rootdir(data::fieldByName(table, "ROOTDIR"));
    bool equal = true;
    std::string error;
    // compare returns false on the unreadable memo, sets equal to false, and describes the problem
    // in error. It leaves the error code at 0, so skip still succeeds.
    EXPECT_FALSE(rootdir.compare("A.TXT\r\n", equal, error));
    EXPECT_FALSE(equal);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(engine.errorCode, 0) << "the record can be passed over";
    EXPECT_EQ(data::skip(table, 1), 0);
    // The plain comparison still stops the engine with its report.
    data::goTop(table);
    data::FieldValue(data::fieldByName(table, "ROOTDIR")).assign("  99999999");
    // equals on the same damaged value sets a negative error code, which stops later table
    // operations until it is cleared.
    EXPECT_FALSE(rootdir.equals("A.TXT\r\n"));
    EXPECT_LT(engine.errorCode, 0);
}

TEST_F(XbaseEngineTest, HasFieldAsksWithoutAReport) {
    data::XbaseEngine& engine = data::xbaseEngine();
    data::XbaseTable* table = makeCatalogue(engine, "HAS.DBF");
    // hasField matches names in any letter case. Neither the hit nor the miss sets an error code
    // or adds a report.
    EXPECT_TRUE(data::hasField(table, "filename"));
    EXPECT_FALSE(data::hasField(table, "HIGHNDX"));
    EXPECT_EQ(engine.errorCode, 0);
    EXPECT_TRUE(kept().reports.empty()) << "nothing reported: " << reportText();
    // A null table has no fields, and asking about one returns false.
    EXPECT_FALSE(data::hasField(nullptr, "FILENAME"));
}
