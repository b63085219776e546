#pragma once
// The catalogue library of a working folder (the folder holding CTL\ and DISKINFO\),
// read without changing anything: the changer records, the registry's catalogue
// names, the catalogue tables, and DOS wildcards for the names in them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/inspection.h"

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
    std::vector<std::string> registered;       // the registry's names, upper case
    std::string folder;                        // host path of DISKINFO
    std::map<std::string, std::string> files;  // upper-case name to host name in it
};

// Reads CTL\_MDC.DBF, the NDXFILE names of CTL\_CDNDX.DBF and the DISKINFO folder of
// the current directory. False with `error` when a control table cannot be read.
bool loadLibrary(Library& library, std::string& error);
// The changer record that names the catalogue (the first in record order), or null.
const ChangerRecord* changerHolding(const Library& library, const std::string& catalogue);
// Host path of a control table or catalogue given as a DOS path ("CTL\_MDC.DBF").
std::string hostPath(const std::string& dosPath);
std::string upperCase(std::string_view text);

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
    // Every row not marked deleted, in record order; `wanted` (if given) sees the raw
    // FILENAME bytes first and decides whether the row is decoded at all.
    bool forEachRow(const std::function<bool(std::string_view fileName)>& wanted,
                    const std::function<void(const CatalogueRow&)>& visit,
                    std::string& error) const;
    // Live rows, the sum of the sizes that are numbers, the newest stored date.
    bool totals(uint64_t& files, uint64_t& bytes, std::string& newest, std::string& error) const;
    // The row of one record; false with `error`; `live` false for a deleted one.
    bool row(uint32_t number, CatalogueRow& out, bool& live, std::string& error) const;
    // Field widths, for putting a disc's values in the form the table stores them.
    uint32_t nameWidth() const { return fileName_->length; }
    uint32_t pathWidth() const { return path_->length; }
    uint32_t sizeWidth() const { return size_->length; }

  private:
    void decode(const uint8_t* record, CatalogueRow& out) const;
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

}  // namespace tool
