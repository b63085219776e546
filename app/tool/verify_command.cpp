// verify: brings a disc in and reads it as the pass does, finds its catalogue by its
// root listing, and compares the whole disc with it. Writes nothing.

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/disc_indexer.h"
#include "app/tool/folder_lock.h"
#include "app/tool/library.h"
#include "app/tool/library_commands.h"
#include "app/tool/tool_text.h"
#include "data/control_tables.h"
#include "platform/text.h"

namespace tool {

namespace {

using platform::xbase::TableReader;

// Exit statuses: the disc matches, it differs, or no answer could be had; kCannotTell has the same
// value as kError.
constexpr int kMatches = 0, kDiffers = 1, kCannotTell = 2;

// Writes the reason on standard error and gives kCannotTell, so each failure below is a single
// return.
int cannotTell(const std::string& why) {
    complain(why);
    return kCannotTell;
}

// A value cut (or marked as too large) as a field of `width` would store it.
std::string asStored(const std::string& text, size_t width) {
    // The first NUL counts as the end of the text; find gives npos when there is none, and the
    // minimum never picks npos over the size. Example: a 14-byte name with a NUL at index 10 and
    // width 12 keeps 10 bytes, then trims blanks.
    const size_t kept = std::min({width, text.size(), text.find('\0')});
    return std::string(platform::trimBlanks(std::string_view(text).substr(0, kept)));
}

std::string sizeAsStored(uint64_t size, size_t width) {
    const std::string digits = std::to_string(size);
    // Example: 123456789 in a width of 8 has nine digits and becomes eight asterisks; readDisc
    // tests for the asterisk before setting bytes.
    return digits.size() > width ? std::string(width, '*') : digits;
}

bool readSetting(std::string& switchCommand, std::string& error) {
    auto settings = TableReader::open(hostPath(data::tables::kSettings.dosPath()), false, error);
    if (!settings) return false;
    const auto* field = settings->field("XDISK_CMD");
    // Only the first record is read. A table without XDISK_CMD or without records succeeds and
    // leaves switchCommand as the caller set it.
    if (!field || settings->recordCount() == 0) return true;
    std::vector<uint8_t> record(settings->recordLength());
    if (!settings->read(1, record.data(), error)) return false;
    switchCommand = platform::trimBlanks(
        std::string(reinterpret_cast<const char*>(record.data() + field->offset), field->length));
    return true;
}

// The registry's name for a root listing: the first record holding it, as the pass
// looks it up. Empty when none does.
bool registeredName(const std::string& listing, std::string& name, std::string& error) {
    auto registry = TableReader::open(hostPath(data::tables::kRegistry.dosPath()), false, error);
    if (!registry) return false;
    const auto* rootDir = registry->field("ROOTDIR");
    const auto* ndxFile = registry->field("NDXFILE");
    if (!rootDir || !ndxFile) {
        error = registry->path() + ": not a catalogue registry (ROOTDIR and NDXFILE wanted)";
        return false;
    }
    std::vector<uint8_t> record(registry->recordLength());
    std::string memo;
    for (uint32_t n = 1; n <= registry->recordCount(); ++n) {
        if (!registry->read(n, record.data(), error)) return false;
        // ROOTDIR may be a plain character field, taken with its padding, or a memo. Either way
        // the whole text must equal the listing byte for byte.
        if (!TableReader::isMemoField(*rootDir))
            memo = std::string(reinterpret_cast<const char*>(record.data() + rootDir->offset),
                               rootDir->length);
        else if (!registry->readMemo(*rootDir, record.data(), memo, error))
            return false;
        if (memo != listing) continue;
        // The name is trimmed and upper-cased before Catalogue::open gets it.
        name = platform::upperAscii(platform::trimBlanks(std::string_view(
            reinterpret_cast<const char*>(record.data() + ndxFile->offset), ndxFile->length)));
        return true;
    }
    // Running out of records succeeds with name untouched; verifyDisc reads that as never
    // catalogued.
    return true;
}

bool byKey(const CatalogueRow& a, const CatalogueRow& b) {
    // Orders by path, then name. Both sorts and the merge in compare depend on this one order.
    return a.path != b.path ? a.path < b.path : a.name < b.name;
}

std::string describe(const CatalogueRow& row) {
    const std::string date = isoDate(row.date);
    // A date that isoDate cannot render shows as "-".
    return row.size + " " + (date.empty() ? "-" : date);
}

std::string jsonValue(const CatalogueRow& row, const char* prefix) {
    const std::string date = isoDate(row.date);
    // Each part starts with a comma so it can follow path and name. Size is null when the field
    // held asterisks, because bytes was then left unset.
    return std::string(",\"") + prefix +
           "size\":" + (row.bytes ? std::to_string(*row.bytes) : "null") + ",\"" + prefix +
           "date\":" + (date.empty() ? "null" : "\"" + date + "\"");
}

void report(const char* kind, const CatalogueRow& key, const CatalogueRow* before,
            const CatalogueRow* after, bool json) {
    std::string line;
    if (json) {
        line = std::string("{\"difference\":\"") + kind + "\",\"path\":" + jsonString(key.path) +
               ",\"name\":" + jsonString(key.name);
        if (before && after)
            line += jsonValue(*before, "old_") + jsonValue(*after, "new_");
        else
            line += jsonValue(key, "");
        line += "}\n";
    } else {
        // Pads the kind to nine columns: "added" gets four spaces, "missing" and "changed" two.
        line = std::string(kind) + std::string(9 - std::string(kind).size(), ' ') +
               printable(key.path + key.name) + "  ";
        line += before && after ? describe(*before) + " -> " + describe(*after) : describe(key);
        line += "\n";
    }
    std::fputs(line.c_str(), stdout);
}

// Every file of the disc as its catalogue row would store it; false when a read failed.
// Read errors are counted from `readErrorsBefore`, taken before the root was read.
bool readDisc(const std::string& driveName, const Catalogue& catalogue, uint64_t readErrorsBefore,
              std::vector<CatalogueRow>& present, std::string& error) {
    auto& dos = platform::dos::services();
    const DiscVisitor visitor{
        [&](const std::string& path, const std::vector<std::string>& notices) {
            for (const std::string& notice : notices)
                std::cerr << "tallisk-tool: " << path << ": " << notice << "\n";
        },
        [&](const std::string& path, const platform::dos::FindEntry& entry) {
            CatalogueRow row;
            row.name = asStored(entry.name, catalogue.nameWidth());
            // Dropping two characters removes the drive letter and colon that walk paths begin
            // with, so "E:\DIR\" becomes "\DIR\".
            row.path = asStored(path.substr(2), catalogue.pathWidth());
            row.size = sizeAsStored(entry.size, catalogue.sizeWidth());
            if (row.size.find('*') == std::string::npos)
                row.bytes = static_cast<int64_t>(entry.size);
            row.date = platform::trimBlanks(catalogueDate(entry.date));
            present.push_back(std::move(row));
        }};
    walkDisc(driveName + "\\", visitor);
    // The counter is compared with its value from before the root listing was read. Any read error
    // since then makes the answer unknown, so files that could not be read are never reported as
    // missing.
    if (dos.readErrors() != readErrorsBefore) {
        error = "the disc in drive " + driveName + " could not be read completely";
        return false;
    }
    return true;
}

// Reports each difference between the catalogue's rows and the disc's; returns how many.
size_t compare(std::vector<CatalogueRow>& stored, std::vector<CatalogueRow>& present, bool json) {
    // Stable sorts keep rows with equal keys in their first order, so duplicates pair off one to
    // one in the merge.
    std::stable_sort(stored.begin(), stored.end(), byKey);
    std::stable_sort(present.begin(), present.end(), byKey);
    size_t differences = 0, s = 0, p = 0;
    while (s < stored.size() || p < present.size()) {
        // A stored key that sorts before the current disc row has no file on the disc; the next
        // branch is the mirror case, a disc file the catalogue lacks.
        if (p == present.size() || (s < stored.size() && byKey(stored[s], present[p]))) {
            report("missing", stored[s++], nullptr, nullptr, json);
            ++differences;
        } else if (s == stored.size() || byKey(present[p], stored[s])) {
            report("added", present[p++], nullptr, nullptr, json);
            ++differences;
        } else {
            // Size and date are compared as stored text, so two sizes too large for the field
            // match as the same asterisks.
            if (stored[s].size != present[p].size || stored[s].date != present[p].date) {
                report("changed", stored[s], &stored[s], &present[p], json);
                ++differences;
            }
            ++s, ++p;
        }
    }
    return differences;
}

}  // namespace

int verifyDisc(char drive, int discNumber, bool json) {
    std::string error, switchCommand;
    // A positive disc number means the disc comes from a changer. Only then is the folder locked
    // and the switch command read.
    if (discNumber > 0) {
        // Moving the changer under a running pass would change the disc it is reading.
        std::string message;
        if (lockWorkingFolder(".", message) != 0) {
            std::cerr << message << "\n";
            return kCannotTell;
        }
        if (!readSetting(switchCommand, error)) return cannotTell(error);
    }
    DiscIndexer indexer(data::TableHandle(data::tables::kChangers.dosPath()));
    indexer.setSwitchCommand(switchCommand);
    // Taken before the root listing is read, so readDisc also counts errors from that read.
    const uint64_t readErrorsBefore = platform::dos::services().readErrors();
    std::string listing;
    const std::string driveName = std::string(1, drive) + ":";
    if (!indexer.readRootListing(drive, discNumber, listing))
        return cannotTell("the root of the disc in drive " + driveName + " could not be read");
    // A listing that was read but is empty cannot be looked up in the registry.
    if (listing.empty())
        return cannotTell("drive " + driveName + " is not ready, or its disc is empty");

    std::string name;
    if (!registeredName(listing, name, error)) return cannotTell(error);
    if (name.empty())
        return cannotTell("the disc in drive " + driveName +
                          " is not in the registry (never catalogued)");
    Library library;
    if (!loadLibrary(library, error)) return cannotTell(error);
    auto catalogue = Catalogue::open(library, name, error);
    if (!catalogue) return cannotTell(error);
    std::vector<CatalogueRow> stored;
    if (!catalogue->forEachRow(
            nullptr, [&](const CatalogueRow& row) { stored.push_back(row); }, error))
        return cannotTell(error);

    std::vector<CatalogueRow> present;
    if (!readDisc(driveName, *catalogue, readErrorsBefore, present, error))
        return cannotTell(error);
    // The summary line comes after every difference line, in JSON as an object with the catalogue
    // name and the count.
    const size_t differences = compare(stored, present, json);
    if (json)
        std::printf("{\"catalogue\":%s,\"differences\":%zu}\n", jsonString(name).c_str(),
                    differences);
    else if (differences == 0)
        std::printf("matches %s\n", name.c_str());
    else
        std::printf("%zu difference%s against %s\n", differences, differences == 1 ? "" : "s",
                    name.c_str());
    // Flushes so the report lines from fputs and the summary from printf are all written before
    // the status goes back.
    std::fflush(stdout);
    return differences == 0 ? kMatches : kDiffers;
}

}  // namespace tool
