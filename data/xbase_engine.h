#pragma once
// The xBase table engine as the program uses it: one context with an error state,
// open tables with a current record buffer, and field accessors. Operations return
// 0 (or a positive status) and -1 or null on failure; once errorCode is negative
// (an error the engine has shown) every table operation does nothing and fails.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/xbase/compound_index.h"

namespace data {

struct XbaseTable;

// errorCode values.
enum XbaseError : int {
    xbaseOk = 0,
    xbaseOpenFailed = 70,  // file not openable (not shown)
    xbaseCreateFailed = -60,
    xbaseOpenReported = -60,  // an open that failed and was shown: the code creation gives
    xbaseFieldUnknown = -210,
    xbaseReadFailed = -120,
    xbaseSkipFailed = -70,
    xbaseWriteFailed = -110,
    xbaseEngineClosed = -1,
};

class XbaseEngine {
  public:
    XbaseEngine() = default;
    // Closes every table still open, writing changed records.
    ~XbaseEngine();
    XbaseEngine(const XbaseEngine&) = delete;
    XbaseEngine& operator=(const XbaseEngine&) = delete;

    int errorCode = 0;
    bool reportOpenErrors = true;  // a failed open is shown and turns errorCode negative
    bool refuseOverwrite = true;   // creation fails when the file exists
    bool openProductionIndex = true;

    void closeAll();

    // Bookkeeping for accessors, which must never touch a closed table.
    bool isOpen(const XbaseTable* table, uint64_t serial) const;
    uint64_t enroll(XbaseTable* table);
    void withdraw(const XbaseTable* table);
    size_t openCount() const { return open_.size(); }
    // Goes up whenever a table closes, so accessors re-check only then.
    uint64_t closings() const { return closings_; }

  private:
    std::unordered_map<const XbaseTable*, uint64_t> open_;
    std::vector<XbaseTable*> order_;
    uint64_t nextSerial_ = 1;
    uint64_t closings_ = 0;
};

// The program's context, made on first use and destroyed at the end of the run;
// reportOpenErrors and refuseOverwrite are off.
XbaseEngine& xbaseEngine();
// Closes every table of the program's context (also done at its destruction).
void closeAllTables();

// One field of an open table, as fieldByName hands it out.
struct XbaseField {
    XbaseTable* table = nullptr;
    int index = -1;
};

class FieldDefList {
  public:
    explicit FieldDefList(XbaseEngine& engine) : engine_(&engine) {}
    // Name upper-cased, trailing blanks dropped, cut to 10 characters. D, L and M
    // widths are forced. -1 for an empty or repeated name or a bad type or width.
    int add(const char* name, char type, int width, int decimals);
    const std::vector<platform::xbase::FieldLayout>& fields() const { return fields_; }
    XbaseEngine& engine() const { return *engine_; }

  private:
    XbaseEngine* engine_;
    std::vector<platform::xbase::FieldLayout> fields_;
};

class TagDefList {
  public:
    // The engine is taken, as for fields, though tags need nothing of it yet.
    explicit TagDefList(XbaseEngine& /*engine*/) {}
    // As for fields; the expression and filter (null for none) are copied.
    int add(const char* name, const char* expression, const char* filter, int unique,
            int descending);
    const std::vector<platform::xbase::TagDefinition>& tags() const { return tags_; }

  private:
    std::vector<platform::xbase::TagDefinition> tags_;
};

// "DBF" is added to a name without extension; names are DOS paths.
XbaseTable* openTable(XbaseEngine& engine, const char* name);
XbaseTable* createTable(XbaseEngine& engine, const char* name, const FieldDefList& fields,
                        const TagDefList* tags);
int closeTable(XbaseTable* table);
// Which opening of a table this is, 0 when it is not open: the address of a closed
// table may come back for another.
uint64_t openingOf(const XbaseTable* table);
int goTop(XbaseTable* table);
int skip(XbaseTable* table, long count = 1);
int isEof(XbaseTable* table);
long recordCount(XbaseTable* table);
long recordNumber(XbaseTable* table);
int goTo(XbaseTable* table, long number);
int markDeleted(XbaseTable* table);
int recall(XbaseTable* table);
int isDeleted(XbaseTable* table);
int pack(XbaseTable* table);
// Starts a new record in the buffer; its memos are written as new entries.
int appendStart(XbaseTable* table);
int append(XbaseTable* table);
int appendBlank(XbaseTable* table);
// Lets appended records collect in memory, to be written in large runs and when the
// table is closed: for a table filled in bulk that nobody reads until then. Without
// it each append reaches the file at once.
int bufferAppends(XbaseTable* table);
XbaseField* fieldByName(XbaseTable* table, const char* name);
// Whether the table has a field of that name; unlike fieldByName, a missing field is
// no error, so a caller can say what is wrong with a table another program made.
bool hasField(XbaseTable* table, const char* name);

// Bound to one field of a table's current record, or to none: then it reads as
// empty text, 0 and a blank, and ignores assignments.
class FieldValue {
  public:
    FieldValue() = default;
    explicit FieldValue(XbaseField* field) { bind(field); }
    void bind(XbaseField* field);
    bool isBound() const;

    char type() const;  // F reads as N; a blank when unbound
    long asLong() const;
    char firstChar() const;
    // The field bytes, terminated, in one buffer shared by all accessors and valid
    // until the next text() call.
    const char* text() const;
    const char* contents() const;  // not terminated
    size_t width() const;
    void assign(const char* text) {
        // Inline for the common case, text into a character or number field: a
        // catalogue walk assigns every field of a record per file.
        const platform::xbase::FieldLayout* f = layout();
        if (f && text && !(f->type == 'I' && f->length == 4)) {
            uint8_t* p = record_ + f->offset;
            const size_t n = strnlen(text, f->length);
            std::memcpy(p, text, n);
            std::memset(p + n, ' ', f->length - n);
            *changed_ = true;
            return;
        }
        assign(text, text ? std::strlen(text) : 0);
    }
    void assign(const char* bytes, size_t length);
    void assignLong(long value);

  protected:
    XbaseTable* boundTable() const;  // null when unbound or closed
    // The field's layout while its table is open, else null. Inline: a catalogue
    // walk assigns every field of a record per file.
    const platform::xbase::FieldLayout* layout() const {
        if (engine_ && verifiedAt_ == engine_->closings() + 1) return layout_;
        return findLayout();
    }
    const platform::xbase::FieldLayout* findLayout() const;

    XbaseEngine* engine_ = nullptr;
    XbaseTable* table_ = nullptr;
    uint64_t serial_ = 0;
    int index_ = -1;
    mutable uint64_t verifiedAt_ = 0;  // closings() + 1 when last found open
    // Valid with verifiedAt_: the layout, the table's record buffer and its changed flag.
    mutable const platform::xbase::FieldLayout* layout_ = nullptr;
    mutable uint8_t* record_ = nullptr;
    mutable bool* changed_ = nullptr;
};

// Also reads and writes memo text when its field is a memo field; otherwise it
// behaves as a FieldValue.
class MemoValue : public FieldValue {
  public:
    MemoValue() = default;
    explicit MemoValue(XbaseField* field) : FieldValue(field) {}
    // The whole memo text (or the field text), valid until the next call.
    const std::string& text() const;
    // Whether text() would equal `expected`, found without copying the memo out.
    bool equals(std::string_view expected) const;
    // The same for a memo that may be damaged: false, with the reason in `error`, when
    // it cannot be read; the engine stays usable, so the caller can pass the record over.
    bool compare(std::string_view expected, bool& equal, std::string& error) const;
    // A memo becomes exactly `text`, written as a new memo.
    void assign(const char* text);
    void assign(const char* bytes, size_t length);

  private:
    mutable std::string memo_;
};

}  // namespace data
