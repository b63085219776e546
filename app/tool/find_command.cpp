// find: the files of every catalogue whose name matches, through the FILENAME tag
// where a pattern starts with literal characters, by reading the table otherwise.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <set>

#include "app/tool/library.h"
#include "app/tool/library_commands.h"
#include "app/tool/tool_text.h"

namespace tool {

namespace {

std::string location(const ChangerRecord* changer) {
    if (!changer) return "not in the changer";
    std::string text = std::string(1, changer->drive) + ":";
    if (changer->disc > 0) text += " disc " + std::to_string(changer->disc);
    return text;
}

std::string padRight(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string padLeft(std::string text, size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

void print(const std::string& catalogue, const ChangerRecord* changer, const CatalogueRow& row,
           bool json) {
    const std::string date = isoDate(row.date);
    if (json) {
        std::string line = "{\"catalogue\":" + jsonString(catalogue) + ",\"drive\":";
        line += changer ? jsonString(std::string(1, changer->drive)) : "null";
        line += ",\"disc\":" + (changer ? std::to_string(changer->disc) : "null");
        line += ",\"path\":" + jsonString(row.path) + ",\"name\":" + jsonString(row.name);
        line += ",\"size\":" + (row.bytes ? std::to_string(*row.bytes) : "null");
        line += ",\"date\":" + (date.empty() ? "null" : "\"" + date + "\"") + "}\n";
        std::fputs(line.c_str(), stdout);
        return;
    }
    std::string line = padRight(location(changer), 19) + padRight(catalogue, 13) +
                       padLeft(row.size, 10) + "  " + padRight(date, 10) + "  " +
                       printable(row.path + row.name) + "\n";
    std::fputs(line.c_str(), stdout);
}

// The records of one catalogue that a seek through its FILENAME tag finds for the
// literal starts; false when the index cannot answer (then the table is read).
bool seekCandidates(const Catalogue& catalogue, const std::vector<std::string>& starts,
                    std::set<uint32_t>& records, std::string& error) {
    for (const std::string& start : starts) {
        // Names are stored in capitals; a lower-case spelling is sought as well.
        std::string lower = start;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        std::vector<std::string> prefixes{start};
        if (lower != start) prefixes.push_back(lower);
        for (const std::string& prefix : prefixes) {
            const bool sought = platform::xbase::seekTag(
                catalogue.hostPath(), "FILENAME", prefix,
                [&](std::string_view, uint32_t record) {
                    records.insert(record);
                    return true;
                },
                error);
            if (!sought) return false;
        }
    }
    return true;
}

}  // namespace

int findFiles(const std::vector<std::string>& patterns, const std::string& pathPattern, bool json) {
    Library library;
    std::string error;
    if (!loadLibrary(library, error)) {
        complain(error);
        return 2;
    }
    std::vector<std::string> starts;
    bool scan = false;
    for (const std::string& pattern : patterns) {
        const std::string start = literalStart(pattern);
        if (start.empty())
            scan = true;
        else
            starts.push_back(start);
    }
    auto nameMatches = [&](std::string_view name) {
        for (const std::string& pattern : patterns)
            if (matchesName(pattern, name)) return true;
        return false;
    };
    bool found = false, failed = false;
    std::vector<CatalogueRow> hits;
    for (const std::string& name : library.catalogues) {
        auto catalogue = Catalogue::open(library, name, error);
        if (!catalogue) {
            complain(error);
            failed = true;
            continue;
        }
        hits.clear();
        auto keep = [&](const CatalogueRow& row) {
            if (pathPattern.empty() || matchesPath(pathPattern, row.path)) hits.push_back(row);
        };
        std::set<uint32_t> records;
        bool sought = !scan && seekCandidates(*catalogue, starts, records, error);
        if (!scan && !sought) {
            // The rows are still there to read; only the shortcut is lost.
            complain(error + "; reading the whole catalogue instead");
            failed = true;
        }
        if (sought) {
            CatalogueRow row;
            for (uint32_t record : records) {
                bool live = false;
                if (!catalogue->row(record, row, live, error)) {
                    complain(error);
                    failed = true;
                    break;
                }
                if (live && nameMatches(row.name)) keep(row);
            }
        } else if (!catalogue->forEachRow(nameMatches, keep, error)) {
            complain(error);
            failed = true;
        }
        std::sort(hits.begin(), hits.end(), [](const CatalogueRow& a, const CatalogueRow& b) {
            return a.path != b.path ? a.path < b.path : a.name < b.name;
        });
        const ChangerRecord* changer = changerHolding(library, name);
        for (const CatalogueRow& row : hits) print(name, changer, row, json);
        found = found || !hits.empty();
    }
    std::fflush(stdout);
    if (failed) return 2;
    return found ? 0 : 1;
}

}  // namespace tool
