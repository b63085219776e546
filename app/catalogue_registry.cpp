// The control tables: the switching command and the registry that maps a disc's
// root listing to its catalogue name.

#include <set>

#include "app/disc_indexer.h"
#include "console/message_console.h"
#include "data/control_tables.h"
#include "platform/text.h"

namespace {
constexpr int64_t kHighestCatalogueNumber = 999999;

// One line, written at once: the log keeps a line the screen wraps as one line.
void say(const std::string& line) {
    console::messages.newLine().write(std::string_view(line));
}

void cannotIssue(const std::string& why) {
    say("Cannot issue a catalogue name: " + why);
}

bool engineFailed() {
    return data::xbaseEngine().errorCode < 0;
}
}  // namespace

std::string catalogueNameFor(int64_t number) {
    if (number < 0 || number > kHighestCatalogueNumber) return {};
    std::string digits = std::to_string(number);
    return "CD" + std::string(6 - digits.size(), '0') + digits + ".DBF";
}

void DiscIndexer::loadSwitchCommand() {
    data::TableHandle settings(data::tables::kSettings.dosPath());
    settings.openAtTop();
    switchCommand_ = platform::trimBlanks(settings.field("XDISK_CMD").text());
}

void DiscIndexer::reportDamagedRecord(long record, const std::string& error) {
    if (!reportedRegistryRecords_.insert(record).second) return;
    say("Registry record " + std::to_string(record) + " passed over: its ROOTDIR cannot be read (" +
        error + ").");
}

void DiscIndexer::findCatalogue(const std::string& rootListing, std::string& catalogueName) {
    // Never a name left over from the disc before.
    catalogueName.clear();
    data::TableHandle registry(data::tables::kRegistry.dosPath());
    registry.openAtTop();
    if (!registry.engineTable) {
        // Nothing to look up and nowhere to register: no name for this disc.
        registry.memoField("ROOTDIR");
        say("Cannot identify the disc: CTL\\_CDNDX.DBF is not open.");
        return;
    }
    // A table another program made may lack a field; the engine would stop for good.
    for (const char* needed : {"ROOTDIR", "NDXFILE"}) {
        if (!data::hasField(registry.engineTable, needed)) {
            say(std::string("Cannot identify the disc: CTL\\_CDNDX.DBF has no ") + needed +
                " field.");
            return;
        }
    }
    // Bound once: the loop reads these fields of every record.
    const data::MemoValue& listing = registry.memoField("ROOTDIR");
    data::FieldValue& name = registry.field("NDXFILE");
    std::set<std::string> issued;
    while (data::isEof(registry.engineTable) == 0) {
        bool equal = false;
        std::string error;
        const long record = data::recordNumber(registry.engineTable);
        if (!listing.compare(rootListing, equal, error)) {
            // Its listing is unknown, so it matches no disc; its name stays taken.
            reportDamagedRecord(record, error);
        } else if (equal) {
            const std::string found(platform::trimBlanks(name.text()));
            if (found.empty()) {
                say("Skipped: the registry gives no catalogue name for this disc (NDXFILE of "
                    "record " +
                    std::to_string(record) + " is blank).");
            } else if (!isPlainCatalogueName(found)) {
                say("Skipped: the registry gives no usable catalogue name (" + found + ").");
            } else {
                catalogueName = found;
            }
            return;
        }
        issued.insert(platform::upperAscii(platform::trimBlanks(name.text())));
        data::skip(registry.engineTable, 1);
    }
    if (engineFailed()) return;
    issueCatalogue(registry, rootListing, issued, catalogueName);
}

bool DiscIndexer::readHighNumber(data::TableHandle& settings, int64_t& high) {
    // Without the settings every new disc would be given the same number, 0.
    if (!settings.engineTable) {
        cannotIssue("CTL\\_GSET.DBF is not open.");
        return false;
    }
    if (data::isEof(settings.engineTable) != 0) {
        cannotIssue("CTL\\_GSET.DBF has no record.");
        return false;
    }
    if (!data::hasField(settings.engineTable, "HIGHNDX")) {
        cannotIssue("CTL\\_GSET.DBF has no HIGHNDX field.");
        return false;
    }
    high = data::readNumber(settings.field("HIGHNDX"));
    if (high < 0 || high > kHighestCatalogueNumber) {
        cannotIssue("HIGHNDX holds " + formatNumber(static_cast<int32_t>(high)) +
                    (high < 0 ? ", less than zero." : ", more than six digits."));
        return false;
    }
    return true;
}

bool DiscIndexer::firstFreeNumber(int64_t high, const std::set<std::string>& issued,
                                  int64_t& number) {
    // A HIGHNDX restored from a backup lags behind the names already handed out: those
    // belong to other discs, so the next free number is taken instead.
    auto taken = [&](int64_t n) {
        const std::string candidate = catalogueNameFor(n);
        return issued.count(candidate) != 0 ||
               platform::dos::services().fileExists("DISKINFO\\" + candidate);
    };
    number = high;
    while (number <= kHighestCatalogueNumber && taken(number)) ++number;
    if (number > kHighestCatalogueNumber) {
        cannotIssue("every number from HIGHNDX " + formatNumber(static_cast<int32_t>(high)) +
                    " on is taken.");
        return false;
    }
    return true;
}

void DiscIndexer::issueCatalogue(data::TableHandle& registry, const std::string& rootListing,
                                 const std::set<std::string>& issued, std::string& catalogueName) {
    const size_t nameWidth = registry.field("NDXFILE").width();
    if (nameWidth < 12) {
        // The name would be cut, and the cut name is not the catalogue's.
        cannotIssue("NDXFILE of CTL\\_CDNDX.DBF is " + std::to_string(nameWidth) +
                    " wide, less than 12.");
        return;
    }
    data::TableHandle settings(data::tables::kSettings.dosPath());
    settings.openAtTop();
    int64_t high = 0, number = 0;
    if (!readHighNumber(settings, high) || !firstFreeNumber(high, issued, number)) return;
    const std::string name = catalogueNameFor(number);
    // A field too narrow for the next number would store "*" and, read back as 0,
    // issue names again that belong to other discs: refuse rather than reuse.
    data::FieldValue& highField = settings.field("HIGHNDX");
    const std::string before(highField.contents(), highField.width());
    data::writeNumber(highField, number + 1);
    if (data::readNumber(settings.field("HIGHNDX")) != number + 1) {
        highField.assign(before.data(), before.size());
        cannotIssue("HIGHNDX is too narrow for " + formatNumber(static_cast<int32_t>(number + 1)) +
                    ".");
        return;
    }

    // The number is spent only once its registry row is written; HIGHNDX reaches the file
    // when the settings table closes, after the row.
    data::appendStart(registry.engineTable);
    registry.field("NDXFILE").assign(name.c_str());
    registry.memoField("ROOTDIR").assign(rootListing.c_str());
    data::append(registry.engineTable);
    if (engineFailed()) {
        highField.assign(before.data(), before.size());
        // HIGHNDX as it was is back in the file before the line says the disc is not registered.
        settings.close();
        say("Cannot register the disc: CTL\\_CDNDX.DBF could not be written.");
        return;
    }
    if (number != high) {
        say("HIGHNDX " + formatNumber(static_cast<int32_t>(high)) +
            " is behind the names already issued; " + name + " is the next free one.");
    }
    catalogueName = name;
}
