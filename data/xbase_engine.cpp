/*
 * Wraps each platform table in an XbaseTable that holds one record buffer, the current record
 * number and flags for an edited buffer, end of file and a pending append. Moves first write an
 * edited buffer back through writeBack, so field edits reach the file when the cursor moves or the
 * table closes. Failures go to the reporter through fail and set the engine's errorCode; while it
 * is negative, usable refuses table operations and opening or creating returns null. A global live
 * set and each engine's map of serials let stale table pointers, and accessors bound to closed
 * tables, be refused rather than used.
 */
#include "data/xbase_engine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "data/reporter.h"
#include "platform/byte_order.h"
#include "platform/dos/dos.h"
#include "platform/text.h"
#include "platform/xbase/data_file.h"
#include "platform/xbase/table.h"

namespace data {

using platform::xbase::FieldLayout;
using platform::xbase::Table;

// One open table, deleted by closeTable, which also withdraws it from its engine and the live set;
// its fields are built once in adopt and point back here, so XbaseField pointers stay valid until
// the close.
struct XbaseTable {
    XbaseEngine* engine = nullptr;
    uint64_t serial = 0;
    std::string name;  // as the program gave it, for reports
    std::unique_ptr<Table> table;
    std::vector<uint8_t> buffer;
    std::vector<XbaseField> fields;
    uint32_t current = 0;  // record number; count + 1 at end of file
    // The buffer differs from the stored record and must be written before the cursor leaves it.
    bool changed = false;
    bool eof = true;
    // The buffer holds a new record that append has not stored yet; any move discards it.
    bool appending = false;
};

namespace {

// Shows a report and leaves the engine in its failed state.
void fail(XbaseEngine& engine, int code, const std::string& message) {
    reporter().engineReport(message);
    engine.errorCode = code;
}

// Every table open in any context. A handle copy may still hold a table another
// copy closed; operations on it must fail, not touch freed memory. Never freed, so
// it outlives every context.
std::unordered_set<const XbaseTable*>& liveTables() {
    static auto* tables = new std::unordered_set<const XbaseTable*>();
    return *tables;
}

// The table last found live, so a run of calls on one table skips the set lookup.
// Cleared whenever any table leaves the set, so it never names a freed table.
const XbaseTable* lastLive = nullptr;

bool isLive(const XbaseTable* table) {
    if (table && table == lastLive) return true;
    if (!table || liveTables().count(table) == 0) return false;
    lastLive = table;
    return true;
}

void forget(const XbaseTable* table) {
    liveTables().erase(table);
    lastLive = nullptr;
}

// A table operation may go ahead: the table is open and no shown error is pending.
bool usable(XbaseTable* table) {
    return isLive(table) && table->engine->errorCode >= 0;
}

// A dot counts only in the last path part: "LIST" and "DATA.V1\LIST" get .DBF, while "A.B" stays
// as it is.
std::string withDefaultExtension(const char* name) {
    std::string text = name ? name : "";
    const size_t folder = text.find_last_of("\\/:");
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos || (folder != std::string::npos && dot < folder)) text += ".DBF";
    return text;
}

// Trailing blanks go, ASCII letters are upper-cased and the result is cut to limit: "filename "
// becomes "FILENAME".
std::string cleanName(const char* name, size_t limit) {
    return platform::upperAscii(platform::trimRight(name ? name : "")).substr(0, limit);
}

void blank(XbaseTable* t) {
    t->table->blankRecord(t->buffer.data());
    t->changed = false;
}

void toEnd(XbaseTable* t) {
    blank(t);
    // The end position is one past the last record: with 5 records current becomes 6, with none it
    // becomes 1.
    t->current = t->table->recordCount() + 1;
    t->eof = true;
}

// Writes a changed buffer back to its record; a refused write changes nothing.
bool writeBack(XbaseTable* t) {
    // A new record not yet appended is dropped, not written: moving away abandons the append.
    if (t->appending) {
        t->appending = false;
        blank(t);
        return true;
    }
    if (!t->changed) return true;
    // Cleared before writing, so a refused write is not tried again on the next move.
    t->changed = false;
    // At the end position or outside the records there is nothing to write to, and the edit is
    // dropped.
    if (t->eof || t->current < 1 || t->current > t->table->recordCount()) return true;
    std::string error;
    if (t->table->write(t->current, t->buffer.data(), error)) return true;
    fail(*t->engine, xbaseWriteFailed, error);
    return false;
}

bool load(XbaseTable* t, uint32_t number) {
    std::string error;
    // A failed read leaves the table at its end position with a blank buffer.
    if (!t->table->read(number, t->buffer.data(), error)) {
        fail(*t->engine, xbaseReadFailed, error);
        toEnd(t);
        return false;
    }
    t->current = number;
    t->eof = false;
    t->changed = false;
    return true;
}

XbaseTable* adopt(XbaseEngine& engine, const std::string& name, std::unique_ptr<Table> table) {
    auto* t = new XbaseTable();
    t->engine = &engine;
    t->name = name;
    t->table = std::move(table);
    // The buffer is sized only here, so the record pointer that accessors cache stays valid while
    // the table is open.
    t->buffer.assign(t->table->recordLength(), ' ');
    for (size_t i = 0; i < t->table->fields().size(); ++i)
        t->fields.push_back(XbaseField{t, static_cast<int>(i)});
    // The serial and the live-set entry are added together here and removed together in
    // closeTable.
    t->serial = engine.enroll(t);
    liveTables().insert(t);
    // A new table starts at record 1, or at the end when it has no records.
    goTop(t);
    return t;
}

}  // namespace

// ---- context

XbaseEngine::~XbaseEngine() {
    closeAll();
}

// closeTable withdraws each table from order_, so every pass of the loop shrinks it by one.
void XbaseEngine::closeAll() {
    // Newest first, so nothing depends on a table already gone.
    while (!order_.empty()) closeTable(order_.back());
}

bool XbaseEngine::isOpen(const XbaseTable* table, uint64_t serial) const {
    const auto found = open_.find(table);
    // The serial tells a new table given a freed table's address from the old one: same pointer,
    // different serial.
    return found != open_.end() && found->second == serial;
}

uint64_t XbaseEngine::enroll(XbaseTable* table) {
    // Serials rise by one per opened table, so a later table does not match an earlier table's
    // serial.
    open_[table] = nextSerial_;
    order_.push_back(table);
    return nextSerial_++;
}

void XbaseEngine::withdraw(const XbaseTable* table) {
    // Counting closings invalidates every accessor's cached layout at once; FieldValue::findLayout
    // compares against it.
    ++closings_;
    open_.erase(table);
    order_.erase(std::remove(order_.begin(), order_.end(), table), order_.end());
}

XbaseEngine& xbaseEngine() {
    static XbaseEngine engine;
    // The program's settings: a failed open is only a status, creation replaces.
    static const bool configured = [] {
        engine.reportOpenErrors = false;
        engine.refuseOverwrite = false;
        return true;
    }();
    (void)configured;
    return engine;
}

void closeAllTables() {
    xbaseEngine().closeAll();
}

// ---- definition lists

int FieldDefList::add(const char* name, char type, int width, int decimals) {
    FieldLayout field;
    field.name = name ? name : "";
    field.type = type;
    // Out of range for the layout is out of range for every type that keeps them.
    field.length = width < 0 ? 0 : static_cast<uint32_t>(width);
    field.decimals = static_cast<uint8_t>(std::clamp(decimals, 0, 255));
    // Negative decimals are refused only for the numeric types; for the others they were clamped
    // to 0 above, so ("SIZE", 'N', 8, -1) gives -1.
    if (decimals < 0 &&
        (field.type == 'N' || field.type == 'n' || field.type == 'F' || field.type == 'f'))
        return -1;
    if (!platform::xbase::normaliseFieldDefinition(field)) return -1;
    // Duplicates are checked on the normalised name, so a second field of that name is refused.
    for (const FieldLayout& other : fields_)
        if (other.name == field.name) return -1;
    fields_.push_back(field);
    return 0;
}

int TagDefList::add(const char* name, const char* expression, const char* filter, int unique,
                    int descending) {
    platform::xbase::TagDefinition tag;
    // Names are cleaned to at most 10 characters before the duplicate check, so "filename " and
    // "FILENAME" collide.
    tag.name = cleanName(name, 10);
    tag.keyExpression = expression ? expression : "";
    tag.forExpression = filter ? filter : "";
    tag.unique = unique != 0;
    tag.descending = descending != 0;
    if (tag.name.empty() || tag.keyExpression.empty()) return -1;
    for (const auto& other : tags_)
        if (other.name == tag.name) return -1;
    tags_.push_back(std::move(tag));
    return 0;
}

// ---- tables

XbaseTable* openTable(XbaseEngine& engine, const char* name) {
    // A negative code left by an earlier report blocks every open; otherwise the code is reset for
    // this attempt.
    if (engine.errorCode < 0) return nullptr;
    engine.errorCode = 0;
    const std::string dosName = withDefaultExtension(name);
    const std::string path = platform::dos::services().hostPath(dosName);
    std::string error;
    if (!platform::xbase::fileExists(path)) {
        // A missing file is either a report or only a status, as reportOpenErrors chooses;
        // xbaseEngine turns reporting off.
        if (engine.reportOpenErrors)
            fail(engine, xbaseOpenReported, "Cannot open " + dosName + ": no such file");
        else
            engine.errorCode = xbaseOpenFailed;
        return nullptr;
    }
    platform::xbase::OpenOptions options;
    std::unique_ptr<Table> table = Table::open(path, options, error);
    if (!table) {
        // A damaged table is always worth a report; the caller sees "not openable".
        reporter().engineReport("Cannot open " + dosName + ": " + error);
        engine.errorCode = engine.reportOpenErrors ? xbaseOpenReported : xbaseOpenFailed;
        return nullptr;
    }
    // Warnings do not stop the open: each is shown and the table is still adopted.
    for (const std::string& warning : table->warnings())
        reporter().engineReport("Warning: " + warning);
    // The DOS name, with any added extension, is the name later reports use.
    return adopt(engine, dosName, std::move(table));
}

XbaseTable* createTable(XbaseEngine& engine, const char* name, const FieldDefList& fields,
                        const TagDefList* tags) {
    if (engine.errorCode < 0) return nullptr;
    engine.errorCode = 0;
    const std::string dosName = withDefaultExtension(name);
    const std::string path = platform::dos::services().hostPath(dosName);
    // An existing file stops creation only under refuseOverwrite; otherwise the path goes to
    // Table::create as it is.
    if (engine.refuseOverwrite && platform::xbase::fileExists(path)) {
        fail(engine, xbaseCreateFailed, "Cannot create " + dosName + ": the file exists");
        return nullptr;
    }
    std::string error;
    std::unique_ptr<Table> table =
        Table::create(path, fields.fields(),
                      tags ? tags->tags() : std::vector<platform::xbase::TagDefinition>{}, error);
    if (!table) {
        fail(engine, xbaseCreateFailed, "Cannot create " + dosName + ": " + error);
        return nullptr;
    }
    return adopt(engine, dosName, std::move(table));
}

uint64_t openingOf(const XbaseTable* table) {
    // A closed or never-opened pointer gives 0, which an Opening compares with the serial it
    // stored.
    return isLive(table) ? table->serial : 0;
}

int closeTable(XbaseTable* table) {
    // Not live: already closed, or a stale pointer held by a handle copy; nothing is touched.
    if (!isLive(table)) return -1;
    XbaseEngine& engine = *table->engine;
    // The flush skips the usable check, so a pending edit is still written after an earlier error.
    bool ok = writeBack(table);
    std::string error;
    if (!table->table->close(error)) {
        fail(engine, xbaseWriteFailed, "Cannot close " + table->name + ": " + error);
        ok = false;
    }
    // The table is withdrawn and freed even when the flush or the close failed, so the pointer is
    // gone either way.
    engine.withdraw(table);
    forget(table);
    delete table;
    // An error left by an earlier operation also makes this close return -1.
    return ok && engine.errorCode >= 0 ? 0 : -1;
}

int goTop(XbaseTable* table) {
    if (!usable(table) || !writeBack(table)) return -1;
    // With no records the position becomes the end, record 1 with eof set, and the call still
    // succeeds.
    if (table->table->recordCount() == 0) {
        toEnd(table);
        return 0;
    }
    return load(table, 1) ? 0 : -1;
}

int skip(XbaseTable* table, long count) {
    if (!usable(table)) return -1;
    const long total = table->table->recordCount();
    // Moving forward, or by 0, from the end is a no-op that succeeds.
    if (table->eof && count >= 0) return 0;
    // Current must be a record or the end position; anything else is reported instead of moved
    // from.
    if (table->current < 1 || table->current > total + 1) {
        fail(*table->engine, xbaseSkipFailed,
             table->name + ": skip from invalid record " + std::to_string(table->current));
        return -1;
    }
    if (!writeBack(table)) return -1;
    // Moving back stops at record 1: with 5 records, -1 from the end (6) loads 5 and -10 from
    // record 3 loads 1; past the last record the table goes to its end.
    const long target = std::max(1L, static_cast<long>(table->current) + count);
    if (target > total) {
        toEnd(table);
        return 0;
    }
    return load(table, static_cast<uint32_t>(target)) ? 0 : -1;
}

int isEof(XbaseTable* table) {
    if (!usable(table)) return -1;
    return table->eof ? 1 : 0;
}

long recordCount(XbaseTable* table) {
    if (!usable(table)) return -1;
    return table->table->recordCount();
}

long recordNumber(XbaseTable* table) {
    if (!usable(table)) return -1;
    // At the end position this is the record count plus one.
    return table->current;
}

int goTo(XbaseTable* table, long number) {
    if (!usable(table) || !writeBack(table)) return -1;
    // The buffer is flushed before the range check, so a bad number is reported and the position
    // stays where it was.
    if (number < 1 || number > static_cast<long>(table->table->recordCount())) {
        fail(*table->engine, xbaseReadFailed,
             table->name + ": record " + std::to_string(number) + " does not exist (" +
                 std::to_string(table->table->recordCount()) + " records)");
        return -1;
    }
    return load(table, static_cast<uint32_t>(number)) ? 0 : -1;
}

namespace {
int setMark(XbaseTable* table, uint8_t mark) {
    if (!usable(table)) return -1;
    // At the end there is no record to mark, unless a pending append's buffer is being filled.
    if (table->eof && !table->appending) return 0;
    // Byte 0 of the record is its deletion flag; changed is set only when the byte really differs,
    // so marking twice writes once.
    if (table->buffer[0] != mark) {
        table->buffer[0] = mark;
        table->changed = true;
    }
    return 0;
}
}  // namespace

int markDeleted(XbaseTable* table) {
    return setMark(table, '*');
}
int recall(XbaseTable* table) {
    return setMark(table, ' ');
}

int isDeleted(XbaseTable* table) {
    if (!usable(table)) return -1;
    return table->buffer[0] == '*' ? 1 : 0;
}

int pack(XbaseTable* table) {
    if (!usable(table) || !writeBack(table)) return -1;
    std::string error;
    if (!table->table->pack(error)) {
        fail(*table->engine, xbaseWriteFailed, "Cannot pack " + table->name + ": " + error);
        return -1;
    }
    // Packing renumbers the records, so the table goes back to record 1.
    return goTop(table);
}

int appendStart(XbaseTable* table) {
    if (!usable(table) || !writeBack(table)) return -1;
    blank(table);
    // The old record number stays; field writes now fill the blank buffer until append stores it
    // or a move discards it.
    table->appending = true;
    table->eof = false;
    return 0;
}

int append(XbaseTable* table) {
    if (!usable(table)) return -1;
    std::string error;
    // Whatever the buffer holds is appended, so without appendStart this adds the current record
    // again, and its unsaved edits go only to the new copy.
    table->appending = false;
    if (!table->table->append(table->buffer.data(), error)) {
        fail(*table->engine, xbaseWriteFailed, "Cannot append to " + table->name + ": " + error);
        // A failed append loses the new record and leaves the table at its end.
        toEnd(table);
        return -1;
    }
    // The new record is the last one and becomes current.
    table->current = table->table->recordCount();
    table->eof = false;
    table->changed = false;
    return 0;
}

int appendBlank(XbaseTable* table) {
    if (appendStart(table) != 0) return -1;
    return append(table);
}

int bufferAppends(XbaseTable* table) {
    if (!usable(table)) return -1;
    table->table->bufferAppends();
    return 0;
}

XbaseField* fieldByName(XbaseTable* table, const char* name) {
    if (!usable(table)) return nullptr;
    // The result points into the table's fields vector and stays valid until the table is closed.
    const int index = table->table->findField(name ? name : "");
    if (index < 0) {
        // An unknown field is reported, its name cleaned and cut to 64 characters.
        fail(*table->engine, xbaseFieldUnknown,
             "Field " + cleanName(name, 64) + " not found in " + table->name);
        return nullptr;
    }
    return &table->fields[static_cast<size_t>(index)];
}

bool hasField(XbaseTable* table, const char* name) {
    // Unlike fieldByName, a missing field here is not reported.
    return usable(table) && table->table->findField(name ? name : "") >= 0;
}

// ---- accessors

namespace {
// Shared by every accessor, as the program expects: 256 bytes and a terminator.
char textBuffer[257];
// What an unbound accessor's contents() points at.
const char* blankContents() {
    static const std::string blanks(256, ' ');
    return blanks.c_str();
}
}  // namespace

void FieldValue::bind(XbaseField* field) {
    // A null field, as fieldByName gives for an unknown name, leaves the accessor unbound.
    if (!field || !field->table) {
        engine_ = nullptr;
        table_ = nullptr;
        index_ = -1;
        return;
    }
    engine_ = field->table->engine;
    // Resetting verifiedAt_ makes findLayout check the new table before its first use.
    verifiedAt_ = 0;
    table_ = field->table;
    serial_ = field->table->serial;
    index_ = field->index;
}

XbaseTable* FieldValue::boundTable() const {
    return findLayout() ? table_ : nullptr;
}

bool FieldValue::isBound() const {
    return boundTable() != nullptr;
}

const FieldLayout* FieldValue::findLayout() const {
    if (!engine_) return nullptr;
    // The cache holds while no table of this engine has closed since it was verified; the +1 keeps
    // 0 meaning never verified. Example: verified at closings 0 stores 1; after one close closings
    // + 1 is 2, so the table is checked again.
    if (verifiedAt_ == engine_->closings() + 1) return layout_;
    // The table must still be open under the serial seen at bind, not merely at the same address.
    if (!engine_->isOpen(table_, serial_)) return nullptr;
    layout_ = &table_->table->fields()[static_cast<size_t>(index_)];
    record_ = table_->buffer.data();
    changed_ = &table_->changed;
    verifiedAt_ = engine_->closings() + 1;
    return layout_;
}

char FieldValue::type() const {
    const FieldLayout* f = layout();
    if (!f) return ' ';
    // F is reported as N, so callers treat both as numbers.
    return f->type == 'F' ? 'N' : f->type;
}

size_t FieldValue::width() const {
    const FieldLayout* f = layout();
    return f ? f->length : 0;
}

const char* FieldValue::contents() const {
    const FieldLayout* f = layout();
    // Unbound accessors read blanks rather than a null pointer.
    if (!f) return blankContents();
    return reinterpret_cast<const char*>(table_->buffer.data() + f->offset);
}

char FieldValue::firstChar() const {
    const FieldLayout* f = layout();
    return f ? contents()[0] : ' ';
}

long FieldValue::asLong() const {
    const FieldLayout* f = layout();
    if (!f) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(contents());
    if (f->type == 'I' && f->length == 4)
        return static_cast<int32_t>(platform::byte_order::get32(p));
    // Text numbers: leading blanks, an optional sign, then digits up to the first other byte, so "
    // -42.50" gives -42.
    size_t i = 0;
    while (i < f->length && p[i] == ' ') ++i;
    bool negative = false;
    if (i < f->length && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    long value = 0;
    for (; i < f->length && p[i] >= '0' && p[i] <= '9'; ++i)
        if (value < 100000000000000000L) value = value * 10 + (p[i] - '0');
    return negative ? -value : value;
}

const char* FieldValue::text() const {
    const FieldLayout* f = layout();
    if (!f) {
        // Every text() result lives in the one shared textBuffer, so a pointer from one call is
        // overwritten by the next text() on any field.
        textBuffer[0] = 0;
        return textBuffer;
    }
    if (f->type == 'I' && f->length == 4) {
        const std::string digits = std::to_string(asLong());
        std::memcpy(textBuffer, digits.c_str(), digits.size() + 1);
        return textBuffer;
    }
    // Other types return the raw bytes, padding kept and cut at 256: a 12-wide field holding
    // "README.TXT" comes back with two trailing blanks.
    const size_t n = std::min<size_t>(f->length, 256);
    std::memcpy(textBuffer, contents(), n);
    textBuffer[n] = 0;
    return textBuffer;
}

void FieldValue::assign(const char* bytes, size_t length) {
    const FieldLayout* f = layout();
    if (!f) return;
    if (f->type == 'I' && f->length == 4) {
        // Leading blanks and a sign are taken, the digits up to the first other
        // character; no number, or one out of range, stores 0.
        const std::string digits(bytes ? bytes : "", bytes ? length : 0);
        errno = 0;
        char* end = nullptr;
        long value = std::strtol(digits.c_str(), &end, 10);
        if (end == digits.c_str() || errno == ERANGE) value = 0;
        assignLong(value);
        return;
    }
    uint8_t* p = table_->buffer.data() + f->offset;
    // Longer text is cut to the field width and shorter text is padded with blanks; a null pointer
    // stores all blanks.
    const size_t n = bytes ? std::min<size_t>(length, f->length) : 0;
    std::memcpy(p, bytes ? bytes : "", n);
    std::memset(p + n, ' ', f->length - n);
    table_->changed = true;
}

namespace {

// The digits of `magnitude`, written to end just before `end`, two at a time; returns
// where they start.
char* decimalDigits(unsigned long magnitude, char* end) {
    static constexpr auto kPairs = [] {
        std::array<char, 200> pairs{};
        for (size_t i = 0; i < 100; ++i) {
            pairs[2 * i] = static_cast<char>('0' + i / 10);
            pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
        return pairs;
    }();
    // Two digits per step from the pair table: 1234 writes "34" then "12"; a last value below 10
    // writes one digit, so 0 gives "0".
    while (magnitude >= 100) {
        end -= 2;
        std::memcpy(end, &kPairs[2 * (magnitude % 100)], 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        end -= 2;
        std::memcpy(end, &kPairs[2 * magnitude], 2);
    } else {
        *--end = static_cast<char>('0' + magnitude);
    }
    return end;
}

}  // namespace

void FieldValue::assignLong(long value) {
    const FieldLayout* f = layout();
    // Memo fields are never given a number.
    if (!f || Table::isMemoField(*f)) return;
    uint8_t* p = table_->buffer.data() + f->offset;
    // changed is set first, so even an asterisk fill is written back.
    table_->changed = true;
    if (f->type == 'I' && f->length == 4) {
        // The low 32 bits are stored least significant byte first.
        const auto v = static_cast<uint32_t>(static_cast<int32_t>(value));
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
        return;
    }
    if (f->type == 'L') {
        // Logical fields take T or F here; writeNumber writes Y or N through assign instead.
        p[0] = value != 0 ? 'T' : 'F';
        return;
    }
    // Right-aligned, decimals as zeros; a number too long for the field shows as
    // asterisks.
    char digits[24];
    char* const end = digits + sizeof digits;
    // The magnitude is taken in unsigned arithmetic, so the most negative long does not overflow.
    char* first = decimalDigits(
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value),
        end);
    if (value < 0) *--first = '-';
    const auto used = static_cast<size_t>(end - first);
    const size_t decimals =
        (f->type == 'N' || f->type == 'F') && f->decimals > 0 && f->decimals < 32 ? f->decimals : 0;
    // Example: N width 8 with 2 decimals and -42 gives used 3, length 6 and "  -42.00"; 1234567
    // needs 10 and fills all 8 bytes with asterisks.
    const size_t length = used + (decimals > 0 ? decimals + 1 : 0);
    if (length > f->length) {
        std::memset(p, '*', f->length);
        return;
    }
    // Fields are a few bytes wide: plain loops beat library calls here.
    uint8_t* out = p + f->length;
    for (size_t i = 0; i < decimals; ++i) *--out = '0';
    if (decimals > 0) *--out = '.';
    for (const char* d = end; d != first;) *--out = static_cast<uint8_t>(*--d);
    while (out != p) *--out = ' ';
}

const std::string& MemoValue::text() const {
    // memo_ is reused, so the returned reference changes with the next call on this accessor.
    memo_.clear();
    const FieldLayout* f = layout();
    if (!f) return memo_;
    if (!Table::isMemoField(*f)) {
        // A non-memo field gives its padded text.
        memo_ = FieldValue::text();
        return memo_;
    }
    std::string error;
    if (!table_->table->readMemo(*f, table_->buffer.data(), memo_, error)) {
        // A failed read is reported and reads as empty.
        memo_.clear();
        fail(*engine_, xbaseReadFailed,
             "Cannot read memo " + f->name + " of " + table_->name + ": " + error);
    }
    return memo_;
}

bool MemoValue::equals(std::string_view expected) const {
    const FieldLayout* f = layout();
    // Unbound and non-memo fields compare their text(), padding included.
    if (!f || !Table::isMemoField(*f)) return text() == expected;
    std::string error;
    bool equal = false;
    if (!table_->table->memoEquals(*f, table_->buffer.data(), expected, equal, error)) {
        fail(*engine_, xbaseReadFailed,
             "Cannot read memo " + f->name + " of " + table_->name + ": " + error);
        return false;
    }
    return equal;
}

bool MemoValue::compare(std::string_view expected, bool& equal, std::string& error) const {
    // Unlike equals, failures are returned in error and not reported.
    equal = false;
    const FieldLayout* f = layout();
    if (!f) {
        error = "no table";
        return false;
    }
    if (!Table::isMemoField(*f)) {
        equal = std::string_view(FieldValue::text()) == expected;
        return true;
    }
    return table_->table->memoEquals(*f, table_->buffer.data(), expected, equal, error);
}

void MemoValue::assign(const char* text) {
    // A null text is stored as empty: all blanks in a plain field.
    assign(text, text ? std::strlen(text) : 0);
}

void MemoValue::assign(const char* bytes, size_t length) {
    const FieldLayout* f = layout();
    if (!f) return;
    if (!Table::isMemoField(*f)) {
        FieldValue::assign(bytes, length);
        return;
    }
    // While an error is pending, memo writes are skipped without a report.
    if (engine_->errorCode < 0) return;
    std::string error;
    const std::string_view value(bytes ? bytes : "", bytes ? length : 0);
    if (!table_->table->writeMemo(*f, table_->buffer.data(), value, error)) {
        fail(*engine_, xbaseWriteFailed,
             "Cannot write memo " + f->name + " of " + table_->name + ": " + error);
        return;
    }
    // Only a successful write marks the buffer changed, so it is written back on the next move.
    table_->changed = true;
}

}  // namespace data
