// find: the files of every catalogue whose name matches, through the FILENAME tag
// where every pattern starts with literal characters, by reading the table otherwise.

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/tool/library.h"
#include "app/tool/library_commands.h"
#include "app/tool/tool_text.h"

namespace tool {

namespace {

void pad(std::string& out, size_t from, size_t width) {
    if (out.size() - from < width) out.append(width - (out.size() - from), ' ');
}

// One hit, plain or as a JSON object, added to `out`.
void describe(std::string& out, const std::string& catalogueName, const ChangerRecord* changer,
              const Catalogue& catalogue, const uint8_t* record, bool json) {
    const std::string_view size = catalogue.size(record);
    const std::string date = isoDate(catalogue.date(record));
    const bool number = !size.empty() && size.find_first_not_of("0123456789") == size.npos;
    if (json) {
        out += "{\"catalogue\":";
        appendJsonString(out, catalogueName);
        out += ",\"drive\":";
        if (changer)
            appendJsonString(out, std::string_view(&changer->drive, 1));
        else
            out += "null";
        out += ",\"disc\":";
        out += changer ? std::to_string(changer->disc) : "null";
        out += ",\"path\":";
        appendJsonString(out, catalogue.path(record));
        out += ",\"name\":";
        appendJsonString(out, catalogue.fileName(record));
        out += ",\"size\":";
        if (number) {
            // Leading zeros would not be JSON.
            const size_t first = std::min(size.find_first_not_of('0'), size.size() - 1);
            out += size.substr(first);
        } else {
            out += "null";
        }
        out += ",\"date\":";
        out += date.empty() ? "null" : "\"" + date + "\"";
        out += "}\n";
        return;
    }
    size_t from = out.size();
    if (changer) {
        out += changer->drive;
        out += ':';
        if (changer->disc > 0) out += " disc " + std::to_string(changer->disc);
    } else {
        out += "not in the changer";
    }
    pad(out, from, 19);
    from = out.size();
    out += catalogueName;
    pad(out, from, 13);
    if (size.size() < 10) out.append(10 - size.size(), ' ');
    appendPrintable(out, size);
    out += "  ";
    from = out.size();
    out += date;
    pad(out, from, 10);
    out += "  ";
    appendPrintable(out, catalogue.path(record));
    appendPrintable(out, catalogue.fileName(record));
    out += '\n';
}

// The records of one catalogue that a lookup in its FILENAME tag finds for the
// literal starts; false when the index cannot answer.
bool seekCandidates(const std::string& tablePath, const std::vector<std::string>& starts,
                    std::set<uint32_t>& records, std::string& error) {
    std::vector<std::string> prefixes;
    for (const std::string& start : starts) {
        prefixes.push_back(start);
        // Names are stored in capitals; a lower-case spelling is looked up as well.
        std::string lower = start;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower != start) prefixes.push_back(lower);
    }
    return platform::xbase::seekTag(
        tablePath, "FILENAME", prefixes,
        [&](std::string_view, uint32_t record) {
            records.insert(record);
            return true;
        },
        error);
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
    auto nameMatches = [&](std::string_view name) {
        for (const NamePattern& pattern : names)
            if (pattern.matches(name)) return true;
        return false;
    };
    bool found = false, failed = false;
    std::string hits;           // the matching records, one after another
    std::vector<size_t> order;  // where each starts in `hits`
    struct SortKey {
        std::string_view path, name;
        size_t at;
    };
    std::vector<SortKey> keys;
    std::vector<uint8_t> record;
    std::string out;
    for (const std::string& name : library.catalogues) {
        // Through the tag, the table is opened only when the index names records.
        std::set<uint32_t> records;
        bool sought = false;
        const auto file = library.files.find(name);
        if (!scan && file != library.files.end()) {
            sought = seekCandidates(library.folder + "/" + file->second, starts, records, error);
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
        hits.clear();
        order.clear();
        const size_t length = catalogue->recordLength();
        const size_t nameAt = catalogue->nameOffset(), nameLength = catalogue->nameWidth();
        auto keep = [&](const uint8_t* r) {
            if (!pathPattern.empty() && !matchesPath(pathPattern, catalogue->path(r))) return;
            order.push_back(hits.size());
            hits.append(reinterpret_cast<const char*>(r), length);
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
        // Keys cut once, not at every comparison.
        const auto* base = reinterpret_cast<const uint8_t*>(hits.data());
        keys.clear();
        for (size_t at : order)
            keys.push_back({catalogue->path(base + at), catalogue->fileName(base + at), at});
        std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
            return a.path != b.path ? a.path < b.path : a.name < b.name;
        });
        const ChangerRecord* changer = changerHolding(library, name);
        for (const SortKey& key : keys) {
            describe(out, name, changer, *catalogue, base + key.at, json);
            if (out.size() > (1 << 16)) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
        found = found || !order.empty();
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (failed) return 2;
    return found ? 0 : 1;
}

}  // namespace tool
