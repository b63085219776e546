/*
 * Opens a table for reading only and turns its stored bytes into text for a caller that needs no
 * write access. The reader owns a Table opened with writes off and hands most questions straight
 * to it. fieldText renders one field of a record already read. The free functions work without a
 * reader. seekTag reads the CDX file directly and never opens the DBF. createTable and
 * appendRecord each open or create a Table, do one change and close it again.
 */
#include "platform/xbase/table_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/text.h"
#include "platform/xbase/calendar.h"
#include "platform/xbase/cdx_format.h"
#include "platform/xbase/cdx_reader.h"
#include "platform/xbase/data_file.h"
#include "platform/xbase/layout.h"
#include "platform/xbase/table.h"

namespace platform::xbase {

namespace {

// A day and time that are both zero mean a blank value and give an empty string. Otherwise the
// milliseconds since midnight are split into hours, minutes and seconds, so 45296000 gives 45296 s
// and prints 12:34:56.
std::string formatJulian(uint32_t day, uint32_t milliseconds) {
    if (day == 0 && milliseconds == 0) return "";
    int year = 0, month = 0, dayOfMonth = 0;
    civilFromJulian(day, year, month, dayOfMonth);
    const uint32_t seconds = milliseconds / 1000;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02u:%02u:%02u", year, month, dayOfMonth,
                  seconds / 3600 % 100, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace

TableReader::TableReader(std::unique_ptr<Table> table) : table_(std::move(table)) {}
TableReader::~TableReader() = default;

// withIndex sets both index options together, so a reader either gets the production index, even
// one the header does not announce, or no index at all.
std::unique_ptr<TableReader> TableReader::open(const std::string& path, bool withIndex,
                                               std::string& error, bool readAhead) {
    OpenOptions options;
    options.readAhead = readAhead;
    options.writable = false;
    options.unannouncedIndex = withIndex;
    options.openIndex = withIndex;
    std::unique_ptr<Table> table = Table::open(path, options, error);
    if (!table) return nullptr;
    return std::unique_ptr<TableReader>(new TableReader(std::move(table)));
}

const std::string& TableReader::path() const {
    return table_->path();
}
uint8_t TableReader::version() const {
    return table_->version();
}
uint32_t TableReader::recordCount() const {
    return table_->recordCount();
}
uint32_t TableReader::headerLength() const {
    return table_->headerLength();
}
uint32_t TableReader::recordLength() const {
    return table_->recordLength();
}
const std::vector<FieldLayout>& TableReader::fields() const {
    return table_->fields();
}
const FieldLayout* TableReader::field(std::string_view name) const {
    const int at = table_->findField(name);
    return at < 0 ? nullptr : &table_->fields()[static_cast<size_t>(at)];
}
const std::vector<std::string>& TableReader::warnings() const {
    return table_->warnings();
}
const std::string& TableReader::memoPath() const {
    return table_->memoPath();
}
const std::string& TableReader::indexPath() const {
    return table_->indexPath();
}
bool TableReader::hasIndex() const {
    return table_->index() != nullptr;
}
std::vector<TagDefinition> TableReader::tags() const {
    return table_->index() ? table_->index()->tags() : std::vector<TagDefinition>{};
}
std::string TableReader::indexRefusal() const {
    return table_->index() ? table_->index()->readOnlyReason() : std::string();
}

bool TableReader::read(uint32_t number, uint8_t* record, std::string& error) const {
    return table_->read(number, record, error);
}
bool TableReader::readRun(uint32_t first, uint32_t count, uint8_t* records,
                          std::string& error) const {
    return table_->readRun(first, count, records, error);
}
bool TableReader::readMemo(const FieldLayout& f, const uint8_t* record, std::string& text,
                           std::string& error) const {
    return table_->readMemo(f, record, text, error);
}
bool TableReader::isMemoField(const FieldLayout& f) {
    return Table::isMemoField(f);
}

// Memo fields are read through the table, and a failed read is returned as "<reason>" in place of
// text, so one bad memo does not stop a listing.
std::string TableReader::fieldText(const FieldLayout& f, const uint8_t* record) const {
    const uint8_t* p = record + f.offset;
    if (Table::isMemoField(f)) {
        std::string memo, error;
        if (!table_->readMemo(f, record, memo, error)) return "<" + error + ">";
        return memo;
    }
    switch (f.type) {
        case 'I':
            // The four bytes are read as a signed 32-bit integer. Any other width falls through to
            // the raw bytes below.
            if (f.length == 4) return std::to_string(static_cast<int32_t>(layout::get32(p)));
            break;
        case 'Y':
        case 'B':
            if (f.length == 8) {
                // The value is built from two 32-bit halves, with the first four bytes as the low
                // half.
                const uint64_t bits = layout::get32(p) | static_cast<uint64_t>(layout::get32(p + 4))
                                                             << 32;
                char text[40];
                if (f.type == 'Y') {
                    // A currency value is a signed integer in ten-thousandths, so 123456 prints as
                    // 12.3456.
                    std::snprintf(text, sizeof text, "%.4f",
                                  static_cast<double>(static_cast<int64_t>(bits)) / 10000.0);
                    return text;
                }
                // The 64 bits are copied into a double unchanged, which is why memcpy is used and
                // not a conversion.
                double value;
                std::memcpy(&value, &bits, sizeof value);
                std::snprintf(text, sizeof text, "%.15g", value);
                return text;
            }
            break;
        case 'T':
            // A datetime is stored as a day number followed by milliseconds since midnight.
            if (f.length == 8) return formatJulian(layout::get32(p), layout::get32(p + 4));
            break;
        default:
            break;
    }
    // All other types, and I, Y, B or T fields of an unexpected width, come back as their raw
    // bytes.
    std::string text(reinterpret_cast<const char*>(p), f.length);
    // Numbers are stored right-aligned, so their leading blanks are dropped; e.g. "   12.5" gives
    // "12.5". Trailing blanks are dropped for every type.
    if (f.type == 'N' || f.type == 'F') text.erase(0, text.find_first_not_of(' '));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool TableReader::scanTag(std::string_view tag, const KeyVisitor& visit, std::string& error) const {
    if (!table_->index()) {
        error = table_->path() + " has no index";
        return false;
    }
    return table_->index()->scan(tag, visit, error);
}

bool TableReader::check(std::vector<std::string>& problems) const {
    return table_->check(problems);
}

bool seekTag(const std::string& tablePath, std::string_view tag, std::string_view prefix,
             const KeyVisitor& visit, std::string& error) {
    return seekTag(tablePath, tag, std::vector<std::string>{std::string(prefix)}, visit, error);
}

// The index is opened without the table, so only the CDX file has to be readable.
bool seekTag(const std::string& tablePath, std::string_view tag,
             const std::vector<std::string>& prefixes, const KeyVisitor& visit,
             std::string& error) {
    // The usual spelling first: looking through the folder costs more than the lookup.
    const std::string extension = indexExtension(tablePath);
    std::string wanted;
    // When the path has no dot, rfind gives npos: min keeps reserve sensible, and append with npos
    // copies the whole path before ".extension" is added.
    const size_t dot = tablePath.rfind('.');
    wanted.reserve(std::min(dot, tablePath.size()) + 1 + extension.size());
    wanted.append(tablePath, 0, dot).append(".").append(extension);
    cdx::FileReader usual, other;
    cdx::FileReader* opened = &usual;
    // Only a file that is missing sends the search to findCompanion. Any other failure to open it
    // is returned as it stands.
    if (!usual.open(wanted, error)) {
        if (!usual.missing()) return false;
        const std::string found = findCompanion(tablePath, extension);
        if (found.empty()) {
            error = tablePath + ": index " + extension + " is missing";
            return false;
        }
        opened = &other;
        if (!other.open(found, error)) return false;
    }
    cdx::FileReader& reader = *opened;
    cdx::IndexHeader fileHeader;
    std::vector<cdx::DirectoryEntry> entries;
    std::vector<std::string> notes;
    if (!reader.readHeader(0, fileHeader, error) ||
        !reader.readDirectory(fileHeader, entries, notes, error))
        return false;
    // Tag names are matched upper-cased, so the caller may spell them in either case.
    const std::string name = upperAscii(tag);
    for (const cdx::DirectoryEntry& entry : entries) {
        if (entry.name != name) continue;
        cdx::IndexHeader h;
        if (!reader.readHeader(entry.headerOffset, h, error)) return false;
        // The seek relies on keys sorted by their raw bytes, so descending tags, tags with a
        // collation and tags with another signature are refused rather than searched wrongly.
        if (h.descending || !h.collation.empty() || h.signature != 1) {
            error = reader.path() + ": tag " + name + " is not in ascending machine order";
            return false;
        }
        // Each prefix is sought in turn with the same visitor. Prefixes that overlap can hand it
        // the same key more than once.
        for (const std::string& prefix : prefixes) {
            const bool sought = reader.seek(
                h, ' ', prefix,
                [&](const uint8_t* key, uint32_t record) {
                    // Each key is handed over as a view of exactly keyLength bytes, padding
                    // included, together with its record number.
                    return visit(std::string_view(reinterpret_cast<const char*>(key), h.keyLength),
                                 record);
                },
                error);
            if (!sought) return false;
        }
        // The first tag with the wanted name ends the search. A missing name is reported only
        // after the whole directory has been checked.
        return true;
    }
    error = reader.path() + ": no tag " + name;
    return false;
}

bool createTable(const std::string& path, const std::vector<FieldDefinition>& definitions,
                 std::string& error) {
    // Refuses to create the table when a file with the table's own name and extension is already
    // found beside it.
    const std::string existing = findCompanion(path, path.substr(path.rfind('.') + 1));
    if (!existing.empty()) {
        error = existing + " exists; not overwriting";
        return false;
    }
    std::vector<FieldLayout> fields;
    // Only name, type and width are copied. Table::create normalises them and forces the D, L and
    // M widths.
    for (const FieldDefinition& definition : definitions) {
        FieldLayout f;
        f.name = definition.name;
        f.type = definition.type;
        f.length = definition.width;
        fields.push_back(f);
    }
    auto table = Table::create(path, fields, {}, error);
    // Close is what writes the new header and index, so a table that was created but not closed is
    // not reported as success.
    return table && table->close(error);
}

bool appendRecord(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& values,
                  std::string& error) {
    auto table = Table::open(path, OpenOptions{}, error);
    if (!table) return false;
    std::vector<uint8_t> record(table->recordLength());
    // The record starts blank, so fields not named in `values` are stored blank.
    table->blankRecord(record.data());
    for (const auto& [name, value] : values) {
        const int at = table->findField(name);
        if (at < 0) {
            error = path + ": no field " + name;
            return false;
        }
        const FieldLayout& f = table->fields()[static_cast<size_t>(at)];
        // The value is cut to the field width. N and F values are padded on the left to align
        // right, and others on the right; e.g. "42" in a width-5 numeric becomes "   42".
        std::string text = value.substr(0, f.length);
        if (f.type == 'N' || f.type == 'F') text.insert(0, f.length - text.size(), ' ');
        text.resize(f.length, ' ');
        std::copy(text.begin(), text.end(), record.begin() + f.offset);
    }
    // The record and the new count reach the file through append. Close then writes the header and
    // the index.
    return table->append(record.data(), error) && table->close(error);
}

// Gives back the companion file with that extension as findCompanion finds it, or an empty string
// when there is none.
std::string companionFile(const std::string& tablePath, std::string_view extension) {
    return findCompanion(tablePath, extension);
}

}  // namespace platform::xbase
