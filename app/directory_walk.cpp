// Reading a disc: its root listing, and the depth-first walk that fills a catalogue.

#include "app/disc_indexer.h"
#include "console/message_console.h"

namespace {

using platform::dos::FindEntry;

// Ordinary, read-only and archive files and directories; not hidden, system, label.
constexpr uint8_t kSearchAttributes =
    platform::dos::ReadOnly | platform::dos::Directory | platform::dos::Archive;

struct DosDate {
    int year, month, day;
};

DosDate splitDate(uint16_t date) {
    return {1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F};
}

bool isCalendarDate(const DosDate& d) {
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.month < 1 || d.month > 12 || d.day < 1) return false;
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    if (d.month == 2 && d.day == 29) return leap;
    return d.day <= days[d.month - 1];
}

std::string twoDigits(int value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// The letter as a note can show it: a control character as an escape.
std::string shownLetter(char letter) {
    const auto byte = static_cast<uint8_t>(letter);
    if (byte >= 0x20 && byte != 0x7F) return std::string(1, letter);
    const char hex[] = "0123456789ABCDEF";
    return std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
}

}  // namespace

std::string catalogueDate(uint16_t dosDate) {
    const DosDate d = splitDate(dosDate);
    if (!isCalendarDate(d)) return std::string(8, ' ');
    return std::to_string(d.year) + twoDigits(d.month) + twoDigits(d.day);
}

std::string rootListingLine(const FindEntry& entry, const console::ScreenObject& numbers) {
    std::string line = entry.name;
    if (!(entry.attributes & platform::dos::Directory)) {
        line += entry.size > INT32_MAX ? std::to_string(entry.size)
                                       : numbers.formatNumber(static_cast<int32_t>(entry.size));
    }
    const DosDate d = splitDate(entry.date);
    if (isCalendarDate(d)) {
        line += twoDigits(d.month) + "/" + twoDigits(d.day) + "/";
        line += d.year < 2000 ? twoDigits(d.year % 100) : std::to_string(d.year);
    }
    const int hours = entry.time >> 11, minutes = (entry.time >> 5) & 0x3F;
    const int seconds = (entry.time & 0x1F) * 2;
    line += twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
    line += "\r\n";
    return line;
}

bool DiscIndexer::readRootListing(char driveLetter, int32_t discNumber, std::string& listing) {
    if (!isDriveLetter(driveLetter)) {
        std::string why = "Drive letter \"" + shownLetter(driveLetter) + "\" is not A to Z: ";
        if (discNumber > 0) why += "no switching command run, ";
        console::messages.noteAfterLine(why + "the drive is taken as not ready.");
        return true;
    }
    if (discNumber > 0) switchDisc(driveLetter, discNumber);
    // A stop that ended the command leaves the drive unread: the disc may be half switched.
    stopIfAsked();
    const std::string pattern = std::string(1, driveLetter) + ":\\*.*";
    auto& dos = platform::dos::services();
    const uint64_t readErrorsBefore = dos.readErrors();
    auto search = dos.findFirst(pattern, kSearchAttributes);
    const std::vector<std::string> notices = dos.takeNotices();
    // A disc that is there but whose root cannot be read is told here; other problems
    // are told by the walk if the disc is catalogued.
    if (dos.readErrors() != readErrorsBefore) {
        for (const std::string& notice : notices)
            console::messages.newLine().write(std::string_view("  " + notice));
        return false;
    }
    if (!search) return true;
    FindEntry entry;
    while (search->next(entry)) {
        if (!entry.name.empty() && entry.name[0] == '.') continue;
        listing += rootListingLine(entry, *this);
    }
    return true;
}

void walkDisc(const std::string& directoryPath, const DiscVisitor& visitor) {
    auto& dos = platform::dos::services();
    auto search = dos.findFirst(directoryPath + "*.*", kSearchAttributes);
    visitor.directory(directoryPath, dos.takeNotices());
    if (!search) return;
    FindEntry entry;
    while (search->next(entry)) {
        if (entry.attributes & platform::dos::Directory) {
            if (!entry.name.empty() && entry.name[0] == '.') continue;
            walkDisc(directoryPath + entry.name + "\\", visitor);
        } else {
            visitor.file(directoryPath, entry);
        }
    }
}

void DiscIndexer::indexDirectory(const std::string& directoryPath, data::TableHandle& catalogue) {
    CatalogueFields fields;
    if (catalogue.engineTable) {
        fields.fileName.bind(data::fieldByName(catalogue.engineTable, "FILENAME"));
        fields.path.bind(data::fieldByName(catalogue.engineTable, "PATH"));
        fields.size.bind(data::fieldByName(catalogue.engineTable, "SIZE"));
        fields.date.bind(data::fieldByName(catalogue.engineTable, "DATE"));
    }
    // What the search could not read (a damaged disc, a link not followed) is said
    // under the directory's line; the walk goes on with what it could.
    const DiscVisitor visitor{
        [&](const std::string& path, const std::vector<std::string>& notices) {
            stopIfAsked();
            console::messages.newLine().write("Indexing ").write(std::string_view(path));
            for (const std::string& notice : notices)
                console::messages.newLine().write(std::string_view("  " + notice));
        },
        [&](const std::string& path, const FindEntry& entry) {
            appendFileRecord(catalogue, fields, path, entry);
        }};
    walkDisc(directoryPath, visitor);
}

void DiscIndexer::appendFileRecord(data::TableHandle& catalogue, CatalogueFields& fields,
                                   const std::string& directoryPath, const FindEntry& entry) {
    // A table the engine can no longer write takes no field values either.
    if (data::appendStart(catalogue.engineTable) != 0) return;
    fields.fileName.assign(entry.name.data(), entry.name.size());
    fields.path.assign(directoryPath.data() + 2, directoryPath.size() - 2);  // without "E:"
    data::writeNumber(fields.size, static_cast<int64_t>(entry.size));
    fields.date.assign(catalogueDate(entry.date).c_str());
    data::append(catalogue.engineTable);
}
