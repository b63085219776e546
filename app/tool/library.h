#pragma once
// The catalogue library of a working folder (the folder holding CTL\ and DISKINFO\),
// read without changing anything: the changer records, the registry's catalogue
// names, the catalogue tables, and DOS wildcards for the names in them.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/field_conventions.h"
#include "platform/text.h"
#include "platform/xbase/table_reader.h"

namespace tool {

struct ChangerRecord {
    char drive = ' ';
    int64_t disc = 0;
    std::string catalogue;  // NDXFILE, stripped; empty before the first check
};

struct Library {
    std::vector<ChangerRecord> changers;
    // Every catalogue the registry names or DISKINFO holds (CD*.DBF), upper case,
    // sorted, each once.
    std::vector<std::string> catalogues;
    std::vector<std::string> registered;  // the registry's names, upper case
    std::string folder;                   // host path of DISKINFO
    // Upper-case name to host name of the tables (.DBF) in it.
    std::unordered_map<std::string, std::string> files;
    // Catalogue name to the first changer record naming it.
    std::unordered_map<std::string, size_t> holders;
};

// Reads CTL\_MDC.DBF, the NDXFILE names of CTL\_CDNDX.DBF and the DISKINFO folder of
// the current directory. False with `error` when a control table cannot be read.
bool loadLibrary(Library& library, std::string& error);
// The changer record that names the catalogue (the first in record order), or null.
const ChangerRecord* changerHolding(const Library& library, const std::string& catalogue);
// Host path of a control table or catalogue given as a DOS path ("CTL\_MDC.DBF").
std::string hostPath(const std::string& dosPath);

// One file of a catalogue, as stored.
struct CatalogueRow {
    std::string name;              // FILENAME, stripped
    std::string path;              // PATH, stripped ("\DATA\")
    std::string size;              // SIZE as stored, stripped ("********" when too large)
    std::string date;              // DATE as stored ("YYYYMMDD" or blank)
    std::optional<int64_t> bytes;  // the size as a number, when it is one
};
// "YYYY-MM-DD" of a stored date, empty when it is not a date.
std::string isoDate(std::string_view stored);

// A catalogue table opened for reading: its rows, all or by record number.
class Catalogue {
  public:
    // Null with `error` naming the catalogue and the engine's reason.
    static std::unique_ptr<Catalogue> open(const Library& library, const std::string& name,
                                           std::string& error);
    const std::string& name() const { return name_; }
    const std::string& hostPath() const { return reader_->path(); }
    uint32_t recordCount() const { return reader_->recordCount(); }
    // Every record not marked deleted, raw, in record order; `wanted` (if given) sees
    // the FILENAME bytes first and decides whether `visit` sees the record.
    bool forEachRecord(const std::function<bool(std::string_view fileName)>& wanted,
                       const std::function<void(const uint8_t* record)>& visit,
                       std::string& error) const;
    // Every record, raw, a run of `count` records `recordLength()` apart at a time.
    bool forEachRun(const std::function<void(const uint8_t* records, uint32_t count)>& visit,
                    std::string& error) const;
    // One record, raw; false with `error`.
    bool record(uint32_t number, std::vector<uint8_t>& out, std::string& error) const;
    // Fields of a raw record, without their blanks.
    std::string_view fileName(const uint8_t* record) const { return view(fileName_, record); }
    std::string_view path(const uint8_t* record) const { return view(path_, record); }
    std::string_view size(const uint8_t* record) const { return view(size_, record); }
    std::string_view date(const uint8_t* record) const { return view(date_, record); }
    uint32_t recordLength() const { return reader_->recordLength(); }
    // Every row not marked deleted, in record order, decoded.
    bool forEachRow(const std::function<bool(std::string_view fileName)>& wanted,
                    const std::function<void(const CatalogueRow&)>& visit,
                    std::string& error) const;
    // Live rows, the sum of the sizes that are numbers, the newest stored date.
    bool totals(uint64_t& files, uint64_t& bytes, std::string& newest, std::string& error) const;
    // Field widths, for putting a disc's values in the form the table stores them.
    uint32_t nameWidth() const { return fileName_->length; }
    uint32_t nameOffset() const { return fileName_->offset; }
    uint32_t pathWidth() const { return path_->length; }
    uint32_t sizeWidth() const { return size_->length; }
    uint32_t dateWidth() const { return date_->length; }

    void decode(const uint8_t* record, CatalogueRow& out) const;

  private:
    static std::string_view view(const platform::xbase::FieldLayout* f, const uint8_t* record) {
        const char* text = reinterpret_cast<const char*>(record + f->offset);
        size_t end = f->length;
        // A path field is mostly blanks: eight at a time first.
        constexpr uint64_t kBlanks = 0x2020202020202020u;
        for (uint64_t word; end >= sizeof word; end -= sizeof word) {
            std::memcpy(&word, text + end - sizeof word, sizeof word);
            if (word != kBlanks) break;
        }
        while (end > 0 && text[end - 1] == ' ') --end;
        size_t start = 0;
        while (start < end && text[start] == ' ') ++start;
        return std::string_view(text + start, end - start);
    }
    std::string name_;
    std::unique_ptr<platform::xbase::TableReader> reader_;
    const platform::xbase::FieldLayout *fileName_ = nullptr, *path_ = nullptr, *size_ = nullptr,
                                       *date_ = nullptr;
};

// DOS wildcard match, letter case ignored: "*" any run of characters, "?" one.
// A name without an extension also stands as "NAME.", so "*." finds it and
// "README.*" finds README as a DOS user expects.
bool matchesName(std::string_view pattern, std::string_view name);
// The same for a directory path ("\DATA\SUB\"): the last backslash may be left out.
bool matchesPath(std::string_view pattern, std::string_view path);
// The characters before the first wildcard or dot, upper case: every name the
// pattern matches starts with them.
std::string literalStart(std::string_view pattern);

// A name pattern prepared for testing many names: matchesName, with the literal
// start and end of the pattern tried first.
class NamePattern {
  public:
    explicit NamePattern(std::string_view pattern);
    // `name` as stored, blanks after it allowed.
    bool matches(std::string_view name) const {
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (kind_ == Kind::Ending) {
            // "*.DOC": one comparison decides, unless a dotless name may read as "NAME.".
            if (endsWith(name)) return true;
            if (end_.back() != '.') return false;
        }
        return matchesSlowly(name);
    }
    const std::string& literalStart() const { return start_; }

  private:
    enum class Kind { Ending, Other };
    bool endsWith(std::string_view text) const {
        if (text.size() < end_.size()) return false;
        const char* p = text.data() + text.size();
        // From the last character back: in "*.DOC" against a stored name, the last
        // character alone tells most names apart.
        for (size_t i = end_.size(); i-- > 0;) {
            if (platform::upperAscii(*--p) != end_[i]) return false;
        }
        return true;
    }
    bool matchesSlowly(std::string_view name) const;

    std::string pattern_;
    std::string start_;  // upper case
    std::string end_;    // after the last "*", when it holds no "?"; upper case
    Kind kind_ = Kind::Other;
};

}  // namespace tool
