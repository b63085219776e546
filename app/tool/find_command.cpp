// find: the files of every catalogue whose name matches, through the FILENAME tag
// where every pattern starts with literal characters, by reading the table otherwise.

#include <algorithm>

#include "app/tool/hit_lines.h"
#include "app/tool/library.h"
#include "app/tool/library_commands.h"
#include "app/tool/tool_text.h"

namespace tool {

namespace {

// The prefixes to look up in the FILENAME tag for the literal starts of the patterns.
std::vector<std::string> tagPrefixes(const std::vector<std::string>& starts) {
    std::vector<std::string> prefixes;
    for (const std::string& start : starts) {
        prefixes.push_back(start);
        // Names are stored in capitals; a lower-case spelling is looked up as well.
        std::string lower = start;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower != start) prefixes.push_back(lower);
    }
    return prefixes;
}

// The records of one catalogue that a lookup in its FILENAME tag finds for the
// prefixes, in record order, each once; false when the index cannot answer.
bool seekCandidates(const std::string& tablePath, const std::vector<std::string>& prefixes,
                    std::vector<uint32_t>& records, std::string& error) {
    records.clear();
    const bool sought = platform::xbase::seekTag(
        tablePath, "FILENAME", prefixes,
        [&](std::string_view, uint32_t record) {
            records.push_back(record);
            return true;
        },
        error);
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return sought;
}

// What to look for, and the hits of one catalogue at a time.
class Search {
  public:
    Search(const std::vector<std::string>& patterns, const std::string& pathPattern)
        : pathPattern_(pathPattern) {
        std::vector<std::string> starts;
        for (const std::string& pattern : patterns) {
            names_.emplace_back(pattern);
            if (names_.back().literalStart().empty())
                scan_ = true;
            else
                starts.push_back(names_.back().literalStart());
        }
        prefixes_ = tagPrefixes(starts);
    }

    // The catalogue with its hits in `hits`, or null when it cannot be read. Errors are
    // reported; `failed` is set for any, even one the search got round.
    std::unique_ptr<Catalogue> collect(const Library& library, const std::string& name,
                                       CatalogueHits& hits, bool& failed) {
        std::string error;
        // Through the tag, the table is opened only when the index names records.
        bool sought = false;
        const auto file = library.files.find(name);
        if (!scan_ && file != library.files.end()) {
            sought =
                seekCandidates(library.folder + "/" + file->second, prefixes_, records_, error);
            if (!sought) {
                // The rows are still there to read; only the shortcut is lost.
                complain(error + "; reading the whole catalogue instead");
                failed = true;
            }
            if (sought && records_.empty()) return nullptr;
        }
        auto catalogue = Catalogue::open(library, name, error);
        if (!catalogue) {
            complain(error);
            failed = true;
            return nullptr;
        }
        hits.clear(*catalogue);
        if (!(sought ? readCandidates(*catalogue, hits, error)
                     : scanRows(*catalogue, hits, error))) {
            complain(error);
            failed = true;
        }
        return catalogue;
    }

  private:
    bool nameMatches(std::string_view name) const {
        for (const NamePattern& pattern : names_)
            if (pattern.matches(name)) return true;
        return false;
    }

    void keep(const Catalogue& catalogue, const uint8_t* r, CatalogueHits& hits) const {
        if (pathPattern_.empty() || matchesPath(pathPattern_, catalogue.path(r))) hits.add(r);
    }

    // The records the tag named, each checked against the whole patterns.
    bool readCandidates(const Catalogue& catalogue, CatalogueHits& hits, std::string& error) {
        for (uint32_t number : records_) {
            if (!catalogue.record(number, record_, error)) return false;
            if (record_[0] != '*' && nameMatches(catalogue.fileName(record_.data())))
                keep(catalogue, record_.data(), hits);
        }
        return true;
    }

    // Every row of the table, a run of records at a time.
    bool scanRows(const Catalogue& catalogue, CatalogueHits& hits, std::string& error) const {
        const size_t length = catalogue.recordLength();
        const size_t nameAt = catalogue.nameOffset(), nameLength = catalogue.nameWidth();
        return catalogue.forEachRun(
            [&](const uint8_t* run, uint32_t count) {
                for (const uint8_t* r = run; r < run + size_t{count} * length; r += length)
                    if (r[0] != '*' && nameMatches(std::string_view(
                                           reinterpret_cast<const char*>(r + nameAt), nameLength)))
                        keep(catalogue, r, hits);
            },
            error);
    }

    std::vector<NamePattern> names_;
    std::vector<std::string> prefixes_;
    bool scan_ = false;  // a pattern without a literal start: every row is read
    const std::string& pathPattern_;
    std::vector<uint32_t> records_;
    std::vector<uint8_t> record_;
};

}  // namespace

int findFiles(const std::vector<std::string>& patterns, const std::string& pathPattern, bool json) {
    Library library;
    std::string error;
    if (!loadLibrary(library, error)) {
        complain(error);
        return 2;
    }
    Search search(patterns, pathPattern);
    bool found = false, failed = false;
    CatalogueHits hits;
    HitLines lines(json);
    for (const std::string& name : library.catalogues) {
        const auto catalogue = search.collect(library, name, hits, failed);
        if (!catalogue || hits.empty()) continue;
        found = true;
        hits.order();
        lines.startCatalogue(*catalogue, changerHolding(library, name));
        for (size_t i = 0; i < hits.size(); ++i)
            lines.add(hits.record(i), hits.path(i), hits.name(i));
        if (lines.failed()) break;
    }
    if (!lines.flush(error)) {
        complain(error);
        return 2;
    }
    if (failed) return 2;
    return found ? 0 : 1;
}

}  // namespace tool
