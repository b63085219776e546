/*
 * A handle opens its table only when asked and shares one Opening among its copies through a
 * shared_ptr. The Opening closes the table when the last copy goes, but only while the engine
 * still gives the same serial for that pointer, so a table closed earlier by close() or by closing
 * all tables is not closed twice. Each kind of field access reuses one accessor, rebound on every
 * call.
 */
#include "data/table_handle.h"

#include "data/reporter.h"

namespace data {

namespace {
void complain() {
    reporter().complaint("Attempt to access invalid database.");
}
}  // namespace

TableHandle::TableHandle(const char* name) : fileName(name ? name : "") {}

TableHandle::TableHandle(const TableHandle& other)
    : engineTable(other.engineTable), opening_(other.opening_), fileName(other.fileName) {}

TableHandle::Opening::~Opening() {
    // A table closed earlier reads as serial 0, or as a newer opening's serial if its address was
    // reused, so a stale Opening leaves it alone.
    if (openingOf(table) == serial) closeTable(table);
}

void TableHandle::own() {
    opening_ = engineTable ? std::make_shared<Opening>(engineTable) : nullptr;
}

int TableHandle::openAtTop() {
    XbaseEngine& engine = xbaseEngine();
    if (!engineTable) {
        engineTable = openTable(engine, fileName.c_str());
        // own runs even when the open failed, which drops any old Opening; an open that leaves an
        // error code gives 1.
        own();
        if (engine.errorCode != 0) return 1;
    }
    goTop(engineTable);
    return 0;
}

int TableHandle::create() {
    if (!fieldDefs) return 1;
    XbaseEngine& engine = xbaseEngine();
    engineTable = createTable(engine, fileName.c_str(), *fieldDefs, tagDefs.get());
    own();
    if (engine.errorCode != 0) return 1;
    // Definitions are dropped only on success, so a failed create can be retried with the same
    // lists.
    fieldDefs.reset();
    tagDefs.reset();
    return 0;
}

int TableHandle::addField(const char* name, char type, int width, int decimals) {
    if (!fieldDefs) fieldDefs = std::make_unique<FieldDefList>(xbaseEngine());
    return fieldDefs->add(name, type, width, decimals);
}

int TableHandle::addTag(const char* name, const char* expression, const char* filter, int unique,
                        int descending) {
    if (!tagDefs) tagDefs = std::make_unique<TagDefList>(xbaseEngine());
    return tagDefs->add(name, expression, filter, unique, descending);
}

FieldValue& TableHandle::field(const char* name) {
    if (engineTable)
        fieldValue.bind(fieldByName(engineTable, name));
    else
        complain();
    return fieldValue;
}

MemoValue& TableHandle::memoField(const char* name) {
    if (engineTable)
        memoValue.bind(fieldByName(engineTable, name));
    else
        complain();
    return memoValue;
}

void TableHandle::close() {
    closeTable(engineTable);
    engineTable = nullptr;
    opening_.reset();
}

}  // namespace data
