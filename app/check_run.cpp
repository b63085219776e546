// The check-and-index pass over every changer record.

#include "app/check_run.h"

#include <chrono>
#include <set>
#include <string_view>
#include <thread>

#include "app/disc_indexer.h"
#include "console/message_console.h"
#include "data/control_tables.h"
#include "data/run_abort.h"
#include "data/table_files.h"
#include "platform/stop_signals.h"
#include "platform/text.h"

namespace {

const std::string kCatalogueFolder = "DISKINFO\\";

// A catalogue is built under this prefix and renamed when its walk is complete,
// so an interrupted walk never leaves a table that later passes call verified.
const std::string kBuildingPrefix = "_";

std::string withExtension(const std::string& dosPath, const char* extension) {
    return dosPath.substr(0, dosPath.rfind('.')) + extension;
}

// The engine synced the files when it closed them; the rename is made durable here.
bool moveIntoPlace(const std::string& fromDos, const std::string& toDos) {
    auto& dos = platform::dos::services();
    std::string error;
    return data::moveTableFile(dos.hostPath(fromDos), dos.hostPath(toDos), error);
}

// The exit status of a pass that did not visit every changer record.
constexpr uint8_t kPassNotFinished = 3;

// One line, written at once: the log keeps a line the screen wraps as one line.
void say(const std::string& line) {
    console::messages.newLine().write(std::string_view(line));
}

void removeIfPresent(const std::string& dosPath) {
    data::removeTableFile(platform::dos::services().hostPath(dosPath));
}

}  // namespace

bool isPlainCatalogueName(const std::string& name) {
    const auto dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 8 || name.size() != dot + 4) return false;
    const std::string upper = platform::upperAscii(name);
    if (upper.compare(dot, 4, ".DBF") != 0) return false;
    for (size_t i = 0; i < dot; ++i) {
        const char c = upper[i];
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit &&
            std::string_view("$%'-_@~`!(){}^#&").find(c) == std::string_view::npos)
            return false;
    }
    // DOS hands these names to a device, not to a file.
    const std::string base = upper.substr(0, dot);
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    for (const char* device : devices)
        if (base == device) return false;
    if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
        base[3] >= '1' && base[3] <= '9')
        return false;
    return true;
}

void DiscIndexer::buildCatalogue(char driveLetter, const std::string& catalogueName) {
    const std::string path = kCatalogueFolder + catalogueName;
    const std::string buildingPath = kCatalogueFolder + kBuildingPrefix + catalogueName;
    removeIfPresent(buildingPath);
    removeIfPresent(withExtension(buildingPath, ".CDX"));

    data::TableHandle catalogue(buildingPath.c_str());
    for (const data::tables::FieldDefinition& field : data::tables::kCatalogueFields)
        catalogue.addField(field.name, field.type, field.width, field.decimals);
    catalogue.addTag(data::tables::kCatalogueTag, data::tables::kCatalogueTagKey, nullptr, 0, 0);
    if (catalogue.create() != 0) {
        say("Aborting: cannot create " + path);
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        reportNotVisited(currentRecord_ + 1);
        throw data::RunAbort{0, kPassNotFinished};
    }
    // Nobody reads it before it is complete and moved into place.
    data::bufferAppends(catalogue.engineTable);
    const uint64_t readErrorsBefore = platform::dos::services().readErrors();
    indexDirectory(std::string(1, driveLetter) + ":\\", catalogue);
    catalogue.close();

    // A write the engine refused (a full disk, say) or a directory the disc failed to
    // give leaves the catalogue incomplete: it is not put in place, so the next pass
    // makes it again.
    if (data::xbaseEngine().errorCode < 0 ||
        platform::dos::services().readErrors() != readErrorsBefore) {
        removeIfPresent(buildingPath);
        removeIfPresent(withExtension(buildingPath, ".CDX"));
        say("Catalogue not finished, made again on the next pass: " + path);
        return;
    }

    // The index first: the table's presence is what marks the catalogue done.
    if (!moveIntoPlace(withExtension(buildingPath, ".CDX"), withExtension(path, ".CDX")) ||
        !moveIntoPlace(buildingPath, path)) {
        say("Cannot move the finished catalogue into place: " + path);
    }
}

void DiscIndexer::checkOneChanger(std::string& catalogueName) {
    const char driveLetter = static_cast<char>(changers_.field("DRIVELTR").firstChar());
    const int64_t discNumber = data::readNumber(changers_.field("DISKNUM"));
    const auto disc = static_cast<int32_t>(discNumber);

    console::messages.newLine().write("Checking drive ").write(driveLetter).write(":");
    if (disc > 0) console::messages.write(" Disk ").write(disc);

    std::string listing;
    if (!readRootListing(driveLetter, disc, listing)) {
        // An empty listing would pass for an empty drive's and take its catalogue.
        catalogueName.clear();
        console::messages.newLine().write(
            "Skipped: the disc cannot be read, so it is not identified.");
        return;
    }
    // Every reason for getting no name is told where it arose.
    findCatalogue(listing, catalogueName);
    if (catalogueName.empty()) return;

    if (!data::hasField(changers_.engineTable, "NDXFILE")) {
        say("The changer table has no NDXFILE field: " + catalogueName + " is not recorded.");
    } else if (data::FieldValue& recorded = changers_.field("NDXFILE");
               recorded.width() < catalogueName.size()) {
        // A cut name would send the reader to another disc's catalogue.
        say("The changer table's NDXFILE is too narrow: " + catalogueName + " is not recorded.");
    } else {
        recorded.assign(catalogueName.c_str());
    }

    if (platform::dos::services().fileExists(kCatalogueFolder + catalogueName)) {
        console::messages.write(" - verified.");
        return;
    }
    buildCatalogue(driveLetter, catalogueName);
}

void DiscIndexer::reviewRegistry() {
    data::TableHandle registry(data::tables::kRegistry.dosPath());
    if (registry.openAtTop() != 0 || !data::hasField(registry.engineTable, "NDXFILE")) {
        registry.close();
        return;
    }
    std::set<std::string> names;
    data::FieldValue& name = registry.field("NDXFILE");
    // Damaged listings are told once, here, rather than in the middle of a disc's lines.
    data::MemoValue listing;
    if (data::hasField(registry.engineTable, "ROOTDIR")) listing = registry.memoField("ROOTDIR");
    while (data::isEof(registry.engineTable) == 0) {
        names.insert(platform::upperAscii(platform::trimBlanks(name.text())));
        bool equal = false;
        std::string error;
        if (listing.isBound() && !listing.compare("", equal, error))
            reportDamagedRecord(data::recordNumber(registry.engineTable), error);
        data::skip(registry.engineTable, 1);
    }
    registry.close();
    // Only the two files a build of a registered catalogue makes, and never a registered
    // name itself.
    for (const std::string& registered : names) {
        if (registered.empty() || registered.find_first_of("\\/:") != std::string::npos) continue;
        const std::string table =
            registered.find('.') == std::string::npos ? registered + ".DBF" : registered;
        for (const std::string& leftover :
             {kBuildingPrefix + table, kBuildingPrefix + withExtension(table, ".CDX")}) {
            if (names.count(leftover) != 0) continue;
            if (platform::dos::services().fileExists(kCatalogueFolder + leftover))
                removeIfPresent(kCatalogueFolder + leftover);
        }
    }
}

void DiscIndexer::reportNotVisited(long next) {
    const long total = static_cast<long>(changerLabels_.size());
    if (next > total) return;
    std::string line = "The pass stopped; changer records not visited: ";
    for (long record = next; record <= total; ++record) {
        if (record > next) line += ", ";
        line += std::to_string(record);
        const std::string& label = changerLabels_[static_cast<size_t>(record - 1)];
        if (!label.empty()) line += " (" + label + ")";
    }
    say(line + ".");
}

void DiscIndexer::stopIfAsked() {
    const int signal = platform::stopSignal();
    if (signal == 0) return;
    console::messages.newLine().write("Stopped by ").write(platform::stopSignalName(signal));
    console::messages.write(": the pass did not finish.");
    // The record being checked was not finished either.
    reportNotVisited(currentRecord_ > 0 ? currentRecord_ : 1);
    throw data::RunAbort{0, kPassNotFinished};
}

void DiscIndexer::checkChangers() {
    console::messages.newLine().newLine().write("Checking disk changers...");
    platform::dos::services().makeDirectory("DISKINFO");
    // Read first, so a pass that stops can still name the records it did not visit.
    changerLabels_.clear();
    const long count = data::recordCount(changers_.engineTable);
    if (data::hasField(changers_.engineTable, "DRIVELTR") &&
        data::hasField(changers_.engineTable, "DISKNUM")) {
        while (data::isEof(changers_.engineTable) == 0) {
            std::string label(1, static_cast<char>(changers_.field("DRIVELTR").firstChar()));
            label += ":";
            const int64_t disc = data::readNumber(changers_.field("DISKNUM"));
            if (disc > 0) label += " Disk " + std::to_string(disc);
            changerLabels_.push_back(label);
            data::skip(changers_.engineTable, 1);
        }
        data::goTop(changers_.engineTable);
    }
    changerLabels_.resize(count > 0 ? static_cast<size_t>(count) : 0);
    reviewRegistry();

    std::string catalogueName;
    currentRecord_ = 0;
    while (data::xbaseEngine().errorCode >= 0 && data::isEof(changers_.engineTable) == 0) {
        currentRecord_ = data::recordNumber(changers_.engineTable);
        stopIfAsked();
        checkOneChanger(catalogueName);
        // Moving on writes this record's NDXFILE.
        data::skip(changers_.engineTable, 1);
    }
    // The engine stops for good after an error it has shown: nothing more can be read or
    // written, so the records after this one are told, not skipped in silence.
    if (data::xbaseEngine().errorCode < 0 &&
        currentRecord_ < static_cast<long>(changerLabels_.size())) {
        reportNotVisited(currentRecord_ + 1);
        throw data::RunAbort{0, kPassNotFinished};
    }
}

void runCheckAndIndex() {
    data::TableHandle changers(data::tables::kChangers.dosPath());
    if (changers.openAtTop() != 0) return;
    DiscIndexer indexer(changers);
    indexer.loadSwitchCommand();
    indexer.checkChangers();
}
