#pragma once
// The check-and-index run's working object: the changer table it walks, the
// switching command, and the steps that identify, register and catalogue a disc.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "data/field_conventions.h"
#include "data/table_handle.h"
#include "platform/dos/dos.h"

class DiscIndexer : public console::ScreenObject {
  public:
    explicit DiscIndexer(const data::TableHandle& changerTable) : changers_(changerTable) {}

    // XDISK_CMD of the settings table, stripped.
    void loadSwitchCommand();
    // The catalogue registered for `rootListing`, or a newly issued and registered
    // one. Leaves `catalogueName` empty when no name can be issued.
    void findCatalogue(const std::string& rootListing, std::string& catalogueName);
    // Fills the switching template with drive and disc and runs it; a drive letter that
    // is not A to Z runs nothing.
    void switchDisc(char driveLetter, int32_t discNumber);
    // Runs one command line with the screen saved and restored; its status.
    int runCommand(const std::string& commandLine);
    // The root listing that identifies the disc now in the drive. False when a disc is
    // there but its root cannot be read: the listing then identifies nothing. Empty, with
    // a note under the drive's line, for a letter that is not A to Z (a drive not ready).
    bool readRootListing(char driveLetter, int32_t discNumber, std::string& listing);
    // Appends one record per file below `directoryPath` ("E:\" or "E:\DATA\").
    void indexDirectory(const std::string& directoryPath, data::TableHandle& catalogue);
    // The pass over every changer record.
    void checkChangers();

    const std::string& switchCommand() const { return switchCommand_; }
    void setSwitchCommand(std::string command) { switchCommand_ = std::move(command); }

  private:
    void issueCatalogue(data::TableHandle& registry, const std::string& rootListing,
                        const std::set<std::string>& issued, std::string& catalogueName);
    // The settings' HIGHNDX; false, with the reason said, when no name can come of it.
    bool readHighNumber(data::TableHandle& settings, int64_t& high);
    // From `high` on, the first number whose name is not handed out yet.
    bool firstFreeNumber(int64_t high, const std::set<std::string>& issued, int64_t& number);
    void checkOneChanger(std::string& catalogueName);
    // Reads the registry once before the pass: reports its damaged records and removes
    // what builds of registered catalogues left when they were interrupted.
    void reviewRegistry();
    // Once per pass and record: the record's listing cannot be read, so it is passed over.
    void reportDamagedRecord(long record, const std::string& error);
    // Says which changer records the pass did not visit, from `next` on.
    void reportNotVisited(long next);
    // A polite kill (SIGINT, SIGTERM, SIGHUP), met at a safe point: between changer
    // records, after the switching command, at each directory of a walk. Says so, names
    // the records not finished and ends the run (RunAbort).
    void stopIfAsked();
    // Creates the catalogue under a temporary name, walks the disc and moves the
    // finished table into place; throws RunAbort when it cannot be created.
    void buildCatalogue(char driveLetter, const std::string& catalogueName);
    // The catalogue's fields, looked up once for the whole walk.
    struct CatalogueFields {
        data::FieldValue fileName, path, size, date;
    };
    void appendFileRecord(data::TableHandle& catalogue, CatalogueFields& fields,
                          const std::string& directoryPath, const platform::dos::FindEntry& entry);

    data::TableHandle changers_;
    std::string switchCommand_;
    // Damaged registry records already reported in this pass.
    std::set<long> reportedRegistryRecords_;
    // "E:" or "G: Disk 2" per changer record, read before the pass, for reportNotVisited.
    std::vector<std::string> changerLabels_;
    long currentRecord_ = 0;  // the changer record being checked
};

// What the walk of a disc meets: each directory (with what its search could not
// read) before its contents, and each file with the directory path it lies in
// ("E:\DATA\").
struct DiscVisitor {
    std::function<void(const std::string& directoryPath, const std::vector<std::string>& notices)>
        directory;
    std::function<void(const std::string& directoryPath, const platform::dos::FindEntry& file)>
        file;
};
// The depth-first walk below `directoryPath` ("E:\") that fills a catalogue, for
// any reader of a whole disc.
void walkDisc(const std::string& directoryPath, const DiscVisitor& visitor);

// A to Z or a to z: the only changer-table letters that name a drive.
bool isDriveLetter(char letter);
// "CD" + six digits + ".DBF"; empty when the number does not fit six digits.
std::string catalogueNameFor(int64_t number);
// True for a plain DOS name NAME.DBF (up to 8 characters, no device name): what the
// catalogue's table is made and found under inside DISKINFO.
bool isPlainCatalogueName(const std::string& name);
// The root-listing line of one directory entry, CR LF included.
std::string rootListingLine(const platform::dos::FindEntry& entry,
                            const console::ScreenObject& numbers);
// "YYYYMMDD" of a DOS date; blank when the date is not a calendar date.
std::string catalogueDate(uint16_t dosDate);
