#pragma once
// What the engine offers programs that look at tables from outside: read-only
// opening of any table (fields, records, memos, tags, a full check), a lookup in
// one tag that reads only the pages it needs, and the making of small tables.
// Nothing here writes to a table that was opened for reading.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xbase/compound_index.h"

namespace platform::xbase {

class Table;

class TableReader {
  public:
    // Null with `error` set when the file cannot be opened or its header is corrupt.
    // `withIndex` opens the production index too (announced or not), for tags and checks.
    // `readAhead` off suits a reader of a few records here and there (the first 4 KB,
    // header and first records, still come in one read).
    static std::unique_ptr<TableReader> open(const std::string& path, bool withIndex,
                                             std::string& error, bool readAhead = true);
    ~TableReader();
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    const std::string& path() const;
    uint8_t version() const;
    uint32_t recordCount() const;
    uint32_t headerLength() const;
    uint32_t recordLength() const;
    const std::vector<FieldLayout>& fields() const;
    // The field by name (case and trailing blanks ignored), or null.
    const FieldLayout* field(std::string_view name) const;
    const std::vector<std::string>& warnings() const;
    const std::string& memoPath() const;
    const std::string& indexPath() const;
    bool hasIndex() const;
    std::vector<TagDefinition> tags() const;
    // Why the open index would refuse writes; empty when it would not.
    std::string indexRefusal() const;

    // `number` counts from 1; byte 0 of a record is the deletion mark.
    bool read(uint32_t number, uint8_t* record, std::string& error) const;
    // `count` records from `first`, one after another, in one read.
    bool readRun(uint32_t first, uint32_t count, uint8_t* records, std::string& error) const;
    bool readMemo(const FieldLayout& field, const uint8_t* record, std::string& text,
                  std::string& error) const;
    // A field's value as text: character fields without trailing blanks, numbers as
    // stored without leading blanks, binary fields decoded, memos their raw text.
    std::string fieldText(const FieldLayout& field, const uint8_t* record) const;
    static bool isMemoField(const FieldLayout& field);

    // The open index's tag, in tag order.
    bool scanTag(std::string_view tag, const KeyVisitor& visit, std::string& error) const;
    // Verifies table, memos and index; true when no problem was found.
    bool check(std::vector<std::string>& problems) const;

  private:
    explicit TableReader(std::unique_ptr<Table> table);
    std::unique_ptr<Table> table_;
};

// The entries of an ascending tag whose key starts with `prefix`, from the
// production index beside `tablePath`, reading only the pages on the way. False
// with `error` when the index is missing, damaged, or the tag absent or descending.
bool seekTag(const std::string& tablePath, std::string_view tag, std::string_view prefix,
             const KeyVisitor& visit, std::string& error);
// The same for several prefixes in turn, the index opened once.
bool seekTag(const std::string& tablePath, std::string_view tag,
             const std::vector<std::string>& prefixes, const KeyVisitor& visit, std::string& error);

// Making small tables (control tables, test libraries).
struct FieldDefinition {
    std::string name;
    char type = 'C';
    uint32_t width = 0;
};
// Fails when any table of that name exists.
bool createTable(const std::string& path, const std::vector<FieldDefinition>& fields,
                 std::string& error);
// Appends one record: named fields get the texts (numbers right-aligned), others blank.
bool appendRecord(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& values,
                  std::string& error);
// A companion file (CDX, FPT) of a table, whatever its letter case; empty when none.
std::string companionFile(const std::string& tablePath, std::string_view extension);

}  // namespace platform::xbase
