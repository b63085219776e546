// discs: the library at a glance, one line per changer record, then the discs
// the changer no longer holds, then totals.

#include <cstdio>
#include <map>
#include <set>

#include "app/tool/library.h"
#include "app/tool/library_commands.h"
#include "app/tool/tool_text.h"

namespace tool {

namespace {

// What the discs line shows for one catalogue name: files, bytes and newest mean something only
// when readable is true, problem only when it is false.
struct Summary {
    bool readable = false;
    std::string problem;  // why not, when not
    uint64_t files = 0;
    uint64_t bytes = 0;
    std::string newest;  // stored form, YYYYMMDD
};

// An empty name is a changer record with no catalogue yet. A catalogue that will not open is only
// noted when library.files does not list it, but one that is listed and cannot be opened or
// totalled is reported and sets failed, which makes the command exit 2.
Summary summarise(const Library& library, const std::string& name, bool& failed) {
    Summary s;
    if (name.empty()) {
        s.problem = "not checked yet";
        return s;
    }
    std::string error;
    auto catalogue = Catalogue::open(library, name, error);
    if (!catalogue) {
        s.problem = library.files.count(name) ? "catalogue damaged" : "catalogue missing";
        if (library.files.count(name)) {
            complain(error);
            failed = true;
        }
        return s;
    }
    const bool read = catalogue->totals(s.files, s.bytes, s.newest, error);
    if (!read) {
        complain(error);
        failed = true;
        s.problem = "catalogue damaged";
        return s;
    }
    s.readable = true;
    return s;
}

// Spaces go at the end, or at the start when left is true to right-align numbers; longer text is
// kept whole, so a wide value pushes the following columns right.
std::string pad(std::string text, size_t width, bool left = false) {
    if (text.size() < width) text.insert(left ? 0 : text.size(), width - text.size(), ' ');
    return text;
}

// A JSON object with null for anything unknown, or aligned columns: where, catalogue, then the
// totals or the problem. changer is null for a catalogue that no changer record names.
void print(const ChangerRecord* changer, const std::string& name, const Summary& s, bool json) {
    const std::string newest = isoDate(s.newest);
    if (json) {
        std::string line = "{\"drive\":";
        line += changer ? jsonString(std::string(1, changer->drive)) : "null";
        line += ",\"disc\":" + (changer ? std::to_string(changer->disc) : "null");
        line += ",\"catalogue\":" + (name.empty() ? "null" : jsonString(name));
        line += ",\"files\":" + (s.readable ? std::to_string(s.files) : "null");
        line += ",\"bytes\":" + (s.readable ? std::to_string(s.bytes) : "null");
        line += ",\"newest\":" + (newest.empty() ? "null" : "\"" + newest + "\"");
        line += ",\"in_changer\":" + std::string(changer ? "true" : "false") + "}\n";
        std::fputs(line.c_str(), stdout);
        return;
    }
    std::string where = "not in the changer";
    if (changer) {
        where = std::string(1, changer->drive) + ":";
        // A disc number of 0 or less shows the drive alone, such as "D:".
        if (changer->disc > 0) where += " disc " + std::to_string(changer->disc);
    }
    std::string line = pad(where, 19) + pad(name.empty() ? "-" : name, 13);
    if (s.readable)
        line += pad(std::to_string(s.files), 8, true) + " files " +
                pad(std::to_string(s.bytes), 14, true) + " bytes  " +
                (newest.empty() ? "" : "newest " + newest);
    else
        line += s.problem;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // The trim drops the padding left behind when newest is empty or the problem is short.
    std::fputs((printable(line) + "\n").c_str(), stdout);
}

}  // namespace

int listDiscs(bool json) {
    Library library;
    std::string error;
    if (!loadLibrary(library, error)) {
        complain(error);
        return 2;
    }
    bool failed = false;
    std::map<std::string, Summary> seen;
    // Each name is summarised once, so a catalogue named by several changer records is opened and
    // reported once, and the totals below count it once.
    auto summaryOf = [&](const std::string& name) -> const Summary& {
        auto at = seen.find(name);
        if (at == seen.end()) at = seen.emplace(name, summarise(library, name, failed)).first;
        return at->second;
    };
    std::set<std::string> inChanger;
    for (const ChangerRecord& changer : library.changers) {
        print(&changer, changer.catalogue, summaryOf(changer.catalogue), json);
        inChanger.insert(changer.catalogue);
    }
    // Catalogues that no changer record names, printed with a null changer.
    for (const std::string& name : library.catalogues)
        if (!inChanger.count(name)) print(nullptr, name, summaryOf(name), json);
    if (!json) {
        uint64_t discs = 0, files = 0, bytes = 0;
        // Only readable catalogues count: two readable and one damaged give "2 catalogues".
        for (const auto& [name, s] : seen) {
            if (!s.readable) continue;
            ++discs;
            files += s.files;
            bytes += s.bytes;
        }
        std::printf("%llu catalogues, %llu files, %llu bytes\n",
                    static_cast<unsigned long long>(discs), static_cast<unsigned long long>(files),
                    static_cast<unsigned long long>(bytes));
    }
    std::fflush(stdout);
    // Any reported catalogue error turns the whole listing into exit status 2, even though every
    // line was printed.
    return failed ? 2 : 0;
}

}  // namespace tool
