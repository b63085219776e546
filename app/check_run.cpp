// The check-and-index pass over every changer record.

#include "app/check_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/disc_indexer.h"
#include "app/run_stop.h"
#include "data/message_console.h"
#include "data/run_abort.h"

namespace {

const std::string kCatalogueFolder = "DISKINFO\\";

// A catalogue is built under this prefix and renamed when its walk is complete,
// so an interrupted walk never leaves a table that later passes call verified.
const std::string kBuildingPrefix = "_";

std::string withExtension(const std::string& dosPath, const char* extension) {
    return dosPath.substr(0, dosPath.rfind('.')) + extension;
}

// Data reaches the disc before the rename makes it count.
void syncFile(const std::string& hostPath) {
    const int fd = ::open(hostPath.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool moveIntoPlace(const std::string& fromDos, const std::string& toDos, bool sync) {
    auto& dos = platform::dos::services();
    const std::string from = dos.hostPath(fromDos);
    const std::string to = dos.hostPath(toDos);
    if (sync) syncFile(from);
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error;
}

void removeIfPresent(const std::string& dosPath) {
    std::error_code ignored;
    std::filesystem::remove(platform::dos::services().hostPath(dosPath), ignored);
}

}  // namespace

bool isPlainCatalogueName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find("..") != std::string::npos) return false;
    for (char c : name) {
        if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
    }
    return true;
}

void DiscIndexer::buildCatalogue(char driveLetter, const std::string& catalogueName) {
    const std::string path = kCatalogueFolder + catalogueName;
    const std::string buildingPath = kCatalogueFolder + kBuildingPrefix + catalogueName;
    removeIfPresent(buildingPath);
    removeIfPresent(withExtension(buildingPath, ".CDX"));

    TableHandle catalogue(buildingPath.c_str());
    catalogue.addField("FILENAME", 'C', 12, 0);
    catalogue.addField("PATH", 'C', 45, 0);
    catalogue.addField("SIZE", 'N', 8, 0);
    catalogue.addField("DATE", 'D', 1, 0);
    catalogue.addTag("FILENAME", "FILENAME", nullptr, 0, 0);
    if (catalogue.create() != 0) {
        console.newLine().write("Aborting: cannot create ").write(std::string_view(path));
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        throw RunAbort{0};
    }
    // Nobody reads it before it is complete and moved into place.
    bufferAppends(catalogue.engineTable);
    const uint64_t readErrorsBefore = platform::dos::services().readErrors();
    indexDirectory(std::string(1, driveLetter) + ":\\", catalogue);
    catalogue.close();

    // A write the engine refused (a full disk, say) or a directory the disc failed to
    // give leaves the catalogue incomplete: it is not put in place, so the next pass
    // makes it again.
    if (xbaseEngine().errorCode < 0 || platform::dos::services().readErrors() != readErrorsBefore) {
        removeIfPresent(buildingPath);
        removeIfPresent(withExtension(buildingPath, ".CDX"));
        console.newLine().write("Catalogue not finished, made again on the next pass: ");
        console.write(std::string_view(path));
        return;
    }

    // The index first: the table's presence is what marks the catalogue done. The
    // engine syncs an index when it writes it; the table is synced here.
    if (!moveIntoPlace(withExtension(buildingPath, ".CDX"), withExtension(path, ".CDX"), false) ||
        !moveIntoPlace(buildingPath, path, true)) {
        console.newLine().write("Cannot move the finished catalogue into place: ");
        console.write(std::string_view(path));
    }
}

void DiscIndexer::checkOneChanger(std::string& catalogueName) {
    const char driveLetter = static_cast<char>(changers_.field("DRIVELTR").firstChar());
    const int64_t discNumber = readNumber(changers_.field("DISKNUM"));
    const auto disc = static_cast<int32_t>(discNumber);

    console.newLine().write("Checking drive ").write(driveLetter).write(":");
    if (disc > 0) console.write(" Disk ").write(disc);

    std::string listing;
    readRootListing(driveLetter, disc, listing);
    findCatalogue(listing, catalogueName);

    // The registry is outside input: its name becomes a path we create and replace.
    if (!isPlainCatalogueName(catalogueName)) {
        // An empty name was explained where it arose.
        if (!catalogueName.empty()) {
            console.newLine().write("Skipped: the registry gives no usable catalogue name (");
            console.write(std::string_view(catalogueName)).write(").");
        }
        return;
    }
    changers_.field("NDXFILE").assign(catalogueName.c_str());

    if (platform::dos::services().fileExists(kCatalogueFolder + catalogueName)) {
        console.write(" - verified.");
        return;
    }
    buildCatalogue(driveLetter, catalogueName);
}

void DiscIndexer::checkChangers() {
    console.newLine().newLine().write("Checking disk changers...");
    platform::dos::services().makeDirectory("DISKINFO");
    std::string catalogueName;
    while (!isEof(changers_.engineTable)) {
        stopIfAsked();
        checkOneChanger(catalogueName);
        skip(changers_.engineTable, 1);
    }
}

void runCheckAndIndex() {
    TableHandle changers("CTL\\_MDC.DBF");
    if (changers.openAtTop() != 0) return;
    DiscIndexer indexer(changers);
    indexer.loadSwitchCommand();
    indexer.checkChangers();
}
