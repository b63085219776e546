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

}  // namespace

int findFiles(const std::vector<std::string>& patterns, const std::string& pathPattern, bool json) {
    Library library;
    std::string error;
    if (!loadLibrary(library, error)) {
        complain(error);
        return 2;
    }
    std::vector<NamePattern> names;
    std::vector<std::string> starts;
    bool scan = false;
    for (const std::string& pattern : patterns) {
        names.emplace_back(pattern);
        if (names.back().literalStart().empty())
            scan = true;
        else
            starts.push_back(names.back().literalStart());
    }
    const std::vector<std::string> prefixes = tagPrefixes(starts);
    auto nameMatches = [&](std::string_view name) {
        for (const NamePattern& pattern : names)
            if (pattern.matches(name)) return true;
        return false;
    };
    bool found = false, failed = false;
    CatalogueHits hits;
    HitLines lines(json);
    std::vector<uint32_t> records;
    std::vector<uint8_t> record;
    for (const std::string& name : library.catalogues) {
        // Through the tag, the table is opened only when the index names records.
        bool sought = false;
        const auto file = library.files.find(name);
        if (!scan && file != library.files.end()) {
            sought = seekCandidates(library.folder + "/" + file->second, prefixes, records, error);
            if (!sought) {
                // The rows are still there to read; only the shortcut is lost.
                complain(error + "; reading the whole catalogue instead");
                failed = true;
            }
            if (sought && records.empty()) continue;
        }
        auto catalogue = Catalogue::open(library, name, error);
        if (!catalogue) {
            complain(error);
            failed = true;
            continue;
        }
        hits.clear(*catalogue);
        const size_t length = catalogue->recordLength();
        const size_t nameAt = catalogue->nameOffset(), nameLength = catalogue->nameWidth();
        auto keep = [&](const uint8_t* r) {
            if (pathPattern.empty() || matchesPath(pathPattern, catalogue->path(r))) hits.add(r);
        };
        if (sought) {
            for (uint32_t number : records) {
                if (!catalogue->record(number, record, error)) {
                    complain(error);
                    failed = true;
                    break;
                }
                if (record[0] != '*' && nameMatches(catalogue->fileName(record.data())))
                    keep(record.data());
            }
        } else if (!catalogue->forEachRun(
                       [&](const uint8_t* run, uint32_t count) {
                           for (const uint8_t* r = run; r < run + size_t{count} * length;
                                r += length)
                               if (r[0] != '*' &&
                                   nameMatches(std::string_view(
                                       reinterpret_cast<const char*>(r + nameAt), nameLength)))
                                   keep(r);
                       },
                       error)) {
            complain(error);
            failed = true;
        }
        if (hits.empty()) continue;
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
