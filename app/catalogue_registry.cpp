// The control tables: the switching command and the registry that maps a disc's
// root listing to its catalogue name.

#include "app/disc_indexer.h"
#include "data/message_console.h"

namespace {
constexpr int64_t kHighestCatalogueNumber = 999999;
}

std::string catalogueNameFor(int64_t number) {
    if (number < 0 || number > kHighestCatalogueNumber) return {};
    std::string digits = std::to_string(number);
    return "CD" + std::string(6 - digits.size(), '0') + digits + ".DBF";
}

void DiscIndexer::loadSwitchCommand() {
    TableHandle settings("CTL\\_GSET.DBF");
    settings.openAtTop();
    switchCommand_ = stripBlanks(std::string(settings.field("XDISK_CMD").text()));
    settings.close();
}

void DiscIndexer::findCatalogue(const std::string& rootListing, std::string& catalogueName) {
    TableHandle registry("CTL\\_CDNDX.DBF");
    registry.openAtTop();
    if (!registry.engineTable) {
        // Nothing to look up and nowhere to register: no name for this disc.
        registry.memoField("ROOTDIR");
        catalogueName.clear();
        return;
    }
    // Bound once: the loop reads this one field of every record.
    const MemoValue& listing = registry.memoField("ROOTDIR");
    while (!isEof(registry.engineTable)) {
        if (listing.equals(rootListing)) {
            catalogueName = stripBlanks(std::string(registry.field("NDXFILE").text()));
            registry.close();
            return;
        }
        skip(registry.engineTable, 1);
    }

    TableHandle settings("CTL\\_GSET.DBF");
    settings.openAtTop();
    // Without the settings every new disc would be given the same number, 0.
    if (!settings.engineTable) {
        console.newLine().write("Cannot issue a catalogue name: CTL\\_GSET.DBF is not open.");
        registry.close();
        return;
    }
    const int64_t number = readNumber(settings.field("HIGHNDX"));
    catalogueName = catalogueNameFor(number);
    if (catalogueName.empty()) {
        console.newLine().write("Cannot issue a catalogue name: HIGHNDX holds ");
        console.write(formatNumber(static_cast<int32_t>(number)));
        console.write(number < 0 ? ", less than zero." : ", more than six digits.");
        settings.close();
        registry.close();
        return;
    }
    // A field too narrow for the next number would store "*" and, read back as 0,
    // issue names again that belong to other discs: refuse rather than reuse.
    FieldValue& high = settings.field("HIGHNDX");
    const std::string before(high.contents() ? high.contents() : "", high.width());
    writeNumber(high, number + 1);
    if (readNumber(settings.field("HIGHNDX")) != number + 1) {
        settings.field("HIGHNDX").assign(before.data(), before.size());
        console.newLine().write("Cannot issue a catalogue name: HIGHNDX is too narrow for ");
        console.write(formatNumber(static_cast<int32_t>(number + 1))).write(".");
        catalogueName.clear();
        settings.close();
        registry.close();
        return;
    }
    settings.close();

    appendStart(registry.engineTable);
    registry.field("NDXFILE").assign(catalogueName.c_str());
    registry.memoField("ROOTDIR").assign(rootListing.c_str());
    append(registry.engineTable);
    registry.close();
}
