#pragma once
// One table file of the system: remembers its name, opens it through the engine
// only when asked, selects fields (complaining through the reporter when the
// table is not open) and collects definitions for creating it.

#include <memory>
#include <string>

#include "data/xbase_engine.h"

namespace data {

class TableHandle {
  public:
    explicit TableHandle(const char* fileName);
    explicit TableHandle(const std::string& name) : TableHandle(name.c_str()) {}
    // Shares the other's open table; names are copied, definitions are not.
    TableHandle(const TableHandle& other);
    TableHandle& operator=(const TableHandle&) = delete;
    // The last copy of an open table closes it.
    ~TableHandle() = default;

    // Opens the table when it is not open, then goes to record 1. 0 or 1.
    int openAtTop();
    // Creates the table from the collected definitions. 0 or 1.
    int create();
    int addField(const char* name, char type, int width, int decimals);
    int addTag(const char* name, const char* expression, const char* filter, int unique,
               int descending);
    FieldValue& field(const char* name);
    MemoValue& memoField(const char* name);
    // Closes the table now, for every copy: where the order of closing matters.
    void close();

    const std::string& name() const { return fileName; }

    XbaseTable* engineTable = nullptr;

  private:
    // The opening the copies share; it closes the table when the last copy goes,
    // unless the table was closed before.
    struct Opening {
        explicit Opening(XbaseTable* opened) : table(opened), serial(openingOf(opened)) {}
        Opening(const Opening&) = delete;
        Opening& operator=(const Opening&) = delete;
        ~Opening();

        XbaseTable* table;
        uint64_t serial;
    };
    void own();

    std::shared_ptr<Opening> opening_;
    std::string fileName;
    FieldValue fieldValue;
    MemoValue memoValue;
    std::unique_ptr<FieldDefList> fieldDefs;
    std::unique_ptr<TagDefList> tagDefs;
};

}  // namespace data
