/*
 * Reads the catalogue library of a working folder and matches DOS wildcards against the names it
 * holds. loadLibrary fills a fresh Library in three steps: the changer control table, then the
 * registry's names, then the DISKINFO listing, merging the registered names and the CD*.DBF files
 * into one sorted, unique list. Catalogue::open looks its name up in that listing, so loadLibrary
 * must run first. Every whole-table walk goes through eachRecord, which reads fixed-size runs into
 * one reused buffer. NamePattern tests a pattern's literal start and end before handing a name to
 * the full matchesName.
 */
#include "app/tool/library.h"

#include <dirent.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "app/disc_indexer.h"
#include "app/tool/tool_text.h"
#include "data/control_tables.h"
#include "platform/dos/dos.h"
#include "platform/text.h"

namespace tool {

using platform::xbase::FieldLayout;
using platform::xbase::TableReader;

namespace {

// Records read at once when going through a whole table.
constexpr uint32_t kRunRecords = 2048;

// A null layout gives an empty string. Otherwise the field's bytes are trimmed of blanks at both
// ends and copied, so the result stays valid after the record buffer is reused.
std::string fieldText(const FieldLayout* f, const uint8_t* record) {
    if (!f) return {};
    std::string_view text(reinterpret_cast<const char*>(record + f->offset), f->length);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return std::string(text);
}

// The whole number a numeric field holds, as the engine reads it.
int64_t numberOf(std::string_view text) {
    // Reads leading blanks, then an optional sign, then digits up to the first non-digit; " -42x"
    // gives -42, and text with no digits gives 0.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    // Once the value reaches 10^17, further digits are dropped instead of multiplied in, so the
    // int64_t never overflows.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < 100000000000000000L) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// Goes through every record of a table, a run at a time.
template <typename Visit>
bool eachRecord(const TableReader& table, const Visit& visit, std::string& error) {
    // One buffer sized for min(recordCount, kRunRecords) records serves every run. Records are
    // numbered from 1: with 5000 records the runs are 1–2048, 2049–4096 and 4097–5000 (904
    // records). An empty table allocates nothing and returns true. A failed read returns false at
    // once, after the earlier runs were already visited.
    const uint32_t length = table.recordLength();
    // Filled by the reads before anything looks at it: no need to clear it first.
    const auto run = std::make_unique_for_overwrite<uint8_t[]>(
        static_cast<size_t>(std::min(table.recordCount(), kRunRecords)) * length);
    for (uint32_t first = 1; first <= table.recordCount(); first += kRunRecords) {
        // The last run holds only what remains, so the read never goes past the final record.
        const uint32_t count = std::min(kRunRecords, table.recordCount() - first + 1);
        if (!table.readRun(first, count, run.get(), error)) return false;
        for (uint32_t i = 0; i < count; ++i) visit(run.get() + size_t{i} * length);
    }
    return true;
}

// Opens the table at the host path of its DOS name and requires every listed field, naming the
// first one that is absent in `error`.
std::unique_ptr<TableReader> openControlTable(const std::string& dosPath,
                                              const std::vector<const char*>& fields,
                                              std::string& error) {
    auto table = TableReader::open(hostPath(dosPath), false, error);
    if (!table) return nullptr;
    for (const char* name : fields)
        if (!table->field(name)) {
            error = table->path() + ": no field " + name;
            return nullptr;
        }
    return table;
}

// The length test rejects the bare "CD.DBF" (six characters): at least one character must sit
// between "CD" and ".DBF", as in "CD1.DBF".
bool isCatalogueFile(const std::string& upperName) {
    return upperName.size() > 6 && upperName.starts_with("CD") && upperName.ends_with(".DBF");
}

// Matching ignores case. On a mismatch it backtracks to the latest "*" and lets that star take one
// more character. For example, "*.DOC" against "A.DOC" first fails at 'A', then retries with the
// star holding "A" and matches. Empty text matches only a pattern made of stars.
bool wildMatch(std::string_view pattern, std::string_view text) {
    size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || platform::upperAscii(pattern[p]) ==
                                                                   platform::upperAscii(text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::string hostPath(const std::string& dosPath) {
    return platform::dos::services().hostPath(dosPath);
}

// Appends to the Library without clearing it, so it expects a fresh one. It returns false only
// when a control table fails to open or read.
bool loadLibrary(Library& library, std::string& error) {
    auto changers = openControlTable(data::tables::kChangers.dosPath(),
                                     {"DRIVELTR", "DISKNUM", "NDXFILE"}, error);
    if (!changers) return false;
    const FieldLayout* drive = changers->field("DRIVELTR");
    const FieldLayout* disc = changers->field("DISKNUM");
    const FieldLayout* changerName = changers->field("NDXFILE");
    if (!eachRecord(
            *changers,
            [&](const uint8_t* record) {
                ChangerRecord r;
                // The drive letter is the first byte of DRIVELTR, taken raw.
                r.drive = static_cast<char>(record[drive->offset]);
                r.disc = numberOf(std::string_view(
                    reinterpret_cast<const char*>(record + disc->offset), disc->length));
                r.catalogue = platform::upperAscii(fieldText(changerName, record));
                // emplace never replaces an existing key, so holders keeps the first record that
                // names a catalogue. The index is the record's position before push_back adds it.
                library.holders.emplace(r.catalogue, library.changers.size());
                library.changers.push_back(r);
            },
            error))
        return false;

    auto registry = openControlTable(data::tables::kRegistry.dosPath(), {"NDXFILE"}, error);
    if (!registry) return false;
    const FieldLayout* registered = registry->field("NDXFILE");
    // Gathers both registered names and DISKINFO catalogues, so a catalogue listed in both places
    // appears once after the sort and unique steps.
    std::vector<std::string> names;  // sorted and made unique at the end
    if (!eachRecord(
            *registry,
            [&](const uint8_t* record) {
                const std::string name = platform::upperAscii(fieldText(registered, record));
                // A name the pass would refuse names no catalogue it made.
                if (!isPlainCatalogueName(name)) return;
                // registered keeps the registry's record order, and its duplicates, unlike
                // catalogues.
                library.registered.push_back(name);
                names.push_back(name);
            },
            error))
        return false;

    // A DISKINFO folder that cannot be opened is no error: files stays empty, and catalogues holds
    // only the registered names.
    library.folder = hostPath("DISKINFO");
    if (DIR* dir = ::opendir(library.folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            // Catalogues are looked up by their table's name only.
            std::string name = platform::upperAscii(entry->d_name);
            if (!name.ends_with(".DBF")) continue;
            if (isCatalogueFile(name)) names.push_back(name);
            // files keeps every .DBF, not only catalogues, keyed by its upper-case name and mapped
            // to the host's spelling. If two host names differ only in case, the first one readdir
            // returns wins.
            library.files.emplace(std::move(name), entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    // unique only removes adjacent duplicates, which is why the sort comes first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    library.catalogues = std::move(names);
    return true;
}

// The pointer refers into library.changers and stays valid only while that vector is unchanged.
const ChangerRecord* changerHolding(const Library& library, const std::string& catalogue) {
    const auto at = library.holders.find(catalogue);
    return at == library.holders.end() ? nullptr : &library.changers[at->second];
}

// Accepts exactly eight digits and checks no ranges: "12345678" gives "1234-56-78". Any other text
// gives an empty string.
std::string isoDate(std::string_view stored) {
    if (stored.size() != 8 || stored.find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    return std::string(stored.substr(0, 4)) + "-" + std::string(stored.substr(4, 2)) + "-" +
           std::string(stored.substr(6, 2));
}

// `name` must be an upper-case key of library.files, since the host spelling comes from that map.
// The four fields are checked in order, and the first missing one ends the open.
std::unique_ptr<Catalogue> Catalogue::open(const Library& library, const std::string& name,
                                           std::string& error) {
    const auto file = library.files.find(name);
    if (file == library.files.end()) {
        error = "DISKINFO\\" + name + ": catalogue missing";
        return nullptr;
    }
    // Runs are read whole; single records (hits through the tag) need no read-ahead.
    auto reader = TableReader::open(library.folder + "/" + file->second, false, error, false);
    if (!reader) return nullptr;
    std::unique_ptr<Catalogue> catalogue(new Catalogue());
    catalogue->name_ = name;
    // wanted and names pair up by position. The assignment in the test both stores each layout and
    // checks it.
    const FieldLayout** wanted[] = {&catalogue->fileName_, &catalogue->path_, &catalogue->size_,
                                    &catalogue->date_};
    const char* names[] = {"FILENAME", "PATH", "SIZE", "DATE"};
    for (size_t i = 0; i < std::size(names); ++i)
        if (!(*wanted[i] = reader->field(names[i]))) {
            error = reader->path() + ": not a catalogue: no field " + names[i];
            return nullptr;
        }
    // The layout pointers were taken from this reader, which the catalogue now holds for its whole
    // life.
    catalogue->reader_ = std::move(reader);
    return catalogue;
}

void Catalogue::decode(const uint8_t* record, CatalogueRow& out) const {
    out.name = fieldText(fileName_, record);
    out.path = fieldText(path_, record);
    out.size = fieldText(size_, record);
    out.date = fieldText(date_, record);
    // bytes is set only when the trimmed size is all digits; "********" or a blank size resets it.
    if (!out.size.empty() && out.size.find_first_not_of("0123456789") == std::string::npos)
        out.bytes = numberOf(out.size);
    else
        out.bytes.reset();
}

// `wanted` sees the raw FILENAME bytes with their trailing blanks, which NamePattern::matches
// allows for. A record whose first byte is '*' is marked deleted and skipped before `wanted` runs.
bool Catalogue::forEachRecord(const std::function<bool(std::string_view)>& wanted,
                              const std::function<void(const uint8_t*)>& visit,
                              std::string& error) const {
    const uint32_t nameAt = fileName_->offset, nameLength = fileName_->length;
    return eachRecord(
        *reader_,
        [&](const uint8_t* record) {
            if (record[0] == '*') return;
            if (wanted && !wanted(std::string_view(reinterpret_cast<const char*>(record + nameAt),
                                                   nameLength)))
                return;
            visit(record);
        },
        error);
}

bool Catalogue::forEachRun(const std::function<void(const uint8_t*, uint32_t)>& visit,
                           std::string& error) const {
    // Unlike forEachRecord, this includes deleted records, so the visitor must test the first byte
    // itself. The buffer is reused, so pointers into it last only until the visitor returns.
    const uint32_t length = reader_->recordLength(), total = reader_->recordCount();
    const auto run = std::make_unique_for_overwrite<uint8_t[]>(
        static_cast<size_t>(std::min(total, kRunRecords)) * length);
    for (uint32_t first = 1; first <= total; first += kRunRecords) {
        const uint32_t count = std::min(kRunRecords, total - first + 1);
        if (!reader_->readRun(first, count, run.get(), error)) return false;
        visit(run.get(), count);
    }
    return true;
}

bool Catalogue::forEachRow(const std::function<bool(std::string_view)>& wanted,
                           const std::function<void(const CatalogueRow&)>& visit,
                           std::string& error) const {
    // One row is reused for every record, so a visitor that keeps values must copy them.
    CatalogueRow row;
    return forEachRecord(
        wanted,
        [&](const uint8_t* record) {
            decode(record, row);
            visit(row);
        },
        error);
}

bool Catalogue::record(uint32_t number, std::vector<uint8_t>& out, std::string& error) const {
    // Record numbers start at 1, as in eachRecord.
    out.resize(reader_->recordLength());
    return reader_->read(number, out.data(), error);
}

// Every live record counts as a file. Its size adds to `bytes` only when the field is blanks, at
// least one digit, then blanks, so "********" adds nothing. The newest date is tracked only when
// DATE is eight bytes wide.
bool Catalogue::totals(uint64_t& files, uint64_t& bytes, std::string& newest,
                       std::string& error) const {
    files = bytes = 0;
    char latest[8] = {};
    uint64_t latestKey = 0;  // `latest` read big-endian: compared as memcmp would
    // A DATE field of any other width leaves `newest` empty.
    const bool datesFit = date_->length == sizeof latest;
    const uint32_t sizeLength = size_->length;
    const bool read = eachRecord(
        *reader_,
        [&](const uint8_t* record) {
            if (record[0] == '*') return;
            ++files;
            // A number: blanks, digits, blanks.
            const auto* size = reinterpret_cast<const char*>(record + size_->offset);
            uint32_t i = 0;
            while (i < sizeLength && size[i] == ' ') ++i;
            // The index where digits begin; a value counts only if i moved past it.
            const uint32_t digits = i;
            uint64_t value = 0;
            for (; i < sizeLength && size[i] >= '0' && size[i] <= '9'; ++i)
                value = value * 10 + static_cast<uint64_t>(size[i] - '0');
            const bool number = i > digits;
            while (i < sizeLength && size[i] == ' ') ++i;
            if (number && i == sizeLength) bytes += value;
            if (!datesFit) return;
            const auto* date = reinterpret_cast<const char*>(record + date_->offset);
            uint64_t key;
            std::memcpy(&key, date, sizeof key);
            // After the swap on little-endian hosts, integer order equals byte order. For
            // eight-digit YYYYMMDD text, byte order is also date order.
            if constexpr (std::endian::native == std::endian::little) key = __builtin_bswap64(key);
            // latestKey starts at 0, so the first valid date always wins. Only keys that pass
            // isoDate are kept.
            if (key > latestKey && date[0] >= '0' && date[0] <= '9' &&
                !isoDate(std::string_view(date, sizeof latest)).empty()) {
                std::memcpy(latest, date, sizeof latest);
                latestKey = key;
            }
        },
        error);
    // latest stays all zero bytes when no valid date was seen.
    newest = latest[0] ? std::string(latest, sizeof latest) : std::string();
    return read;
}

// Trailing blanks are removed first. A name without a dot gets a second try with "." appended:
// "README.*" fails against "README" at the dot, then matches "README.".
bool matchesName(std::string_view pattern, std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (wildMatch(pattern, name)) return true;
    if (name.find('.') != std::string_view::npos) return false;
    std::string dotted(name);
    dotted += '.';
    return wildMatch(pattern, dotted);
}

// A path is tried as stored, then without its final backslash: pattern "\DATA" matches stored
// "\DATA\".
bool matchesPath(std::string_view pattern, std::string_view path) {
    if (wildMatch(pattern, path)) return true;
    return !path.empty() && path.back() == '\\' &&
           wildMatch(pattern, path.substr(0, path.size() - 1));
}

// end_ is the text after the last "*", kept only if it holds no "?": "A*B*C" gives "C", and "*X?"
// gives nothing. Ending applies only when the pattern starts with its sole star and has no
// wildcard after it, as in "*.DOC".
NamePattern::NamePattern(std::string_view pattern)
    : pattern_(pattern), start_(tool::literalStart(pattern)) {
    const size_t star = pattern.rfind('*');
    if (star != std::string_view::npos && pattern.find('?', star) == std::string_view::npos)
        end_ = platform::upperAscii(pattern.substr(star + 1));
    // A lone "*" and then literal characters: "*.DOC".
    if (star == 0 && !end_.empty() && pattern.find_first_of("*?", 1) == std::string_view::npos)
        kind_ = Kind::Ending;
}

// The prefix and suffix tests only reject names early; matchesName still makes the final decision
// for every name that passes them.
bool NamePattern::matchesSlowly(std::string_view name) const {
    if (name.size() < start_.size()) return false;
    for (size_t i = 0; i < start_.size(); ++i)
        if (platform::upperAscii(name[i]) != start_[i]) return false;
    if (!end_.empty()) {
        // The end must close the name, or "NAME." when the name has no extension.
        const bool dotless = name.find('.') == std::string_view::npos;
        if (!endsWith(name)) {
            // Only a name without extension, read as "NAME.", may still end so.
            if (!dotless || end_.back() != '.') return false;
            // Example: for "*." and the name "README", end_ is ".", so the name passes as
            // "README.".
            const std::string dotted = std::string(name) + ".";
            if (!endsWith(dotted)) return false;
        }
    }
    return matchesName(pattern_, name);
}

// Example: "AB?.TXT" gives "AB", and "*.DOC" gives an empty start that every name passes.
std::string literalStart(std::string_view pattern) {
    // Up to the dot too: "README.*" also finds README, stored without one.
    return platform::upperAscii(pattern.substr(0, pattern.find_first_of("*?.")));
}

}  // namespace tool
