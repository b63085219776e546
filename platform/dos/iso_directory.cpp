#include "platform/dos/iso_directory.h"
#include "platform/byte_order.h"

#include <bit>
#include <functional>
#include <string_view>

#include "platform/dos/dos_time.h"
#include "platform/dos/iso_layout.h"
#include "platform/dos/short_names.h"

namespace platform::dos::iso {
namespace {

struct Record {
    Extent extent;
    const uint8_t* time = nullptr;
    uint8_t flags = 0;
    std::string_view identifier;
};

// Splits the data into records, checking each before it is used.
std::optional<std::vector<Record>> splitRecords(const uint8_t* data, uint32_t length,
                                                const std::string& where, NoticeLog& notices) {
    std::vector<Record> records;
    auto corrupt = [&](uint32_t offset, const char* rule) {
        notices.add("Corrupt disc: directory " + where + ", byte " + std::to_string(offset) + ": " +
                    rule);
        return std::nullopt;
    };
    for (uint32_t sectorStart = 0; sectorStart < length; sectorStart += kSectorSize) {
        uint32_t end = std::min(length, sectorStart + kSectorSize);
        for (uint32_t at = sectorStart; at < end;) {
            const uint8_t* record = data + at;
            uint32_t size = record[kRecordLength];
            if (size == 0) break;  // rest of the sector is padding
            if (size < kMinimumRecordLength) return corrupt(at, "record shorter than 34 bytes");
            if (at + size > end) return corrupt(at, "record runs past its sector");
            uint32_t idLength = record[kIdentifierLength];
            if (idLength == 0) return corrupt(at, "empty identifier");
            if (kIdentifier + idLength > size) return corrupt(at, "identifier longer than record");
            Record parsed;
            parsed.extent = {byte_order::get32(record + kExtent),
                             byte_order::get32(record + kDataLength)};
            parsed.time = record + kRecordingTime;
            parsed.flags = record[kFileFlags];
            parsed.identifier = {reinterpret_cast<const char*>(record + kIdentifier), idLength};
            records.push_back(parsed);
            at += size;
        }
    }
    return records;
}

// DOS takes the recorded local time of the mastering machine and ignores the GMT offset.
DosStamp recordedStamp(const uint8_t* time) {
    return dosStamp(1900 + time[0], time[1], time[2], time[3], time[4], time[5]);
}

bool isSelfOrParent(std::string_view identifier) {
    return identifier.size() == 1 && (identifier[0] == static_cast<char>(kSelfIdentifier) ||
                                      identifier[0] == static_cast<char>(kParentIdentifier));
}

DirectoryEntry makeEntry(const Record& record, std::string name) {
    DirectoryEntry made;
    made.extent = record.extent;
    made.entry.name = std::move(name);
    DosStamp stamp = recordedStamp(record.time);
    made.entry.date = stamp.date;
    made.entry.time = stamp.time;
    if (record.flags & IsDirectory) {
        made.entry.attributes = Directory;
    } else {
        made.entry.attributes = ReadOnly;  // as CD file systems mark their files
        made.entry.size = record.extent.length;
    }
    if (record.flags & Existence) made.entry.attributes |= Hidden;
    return made;
}

// The texts met so far in one directory, kept as views of text that outlives it: a
// flat table, as a walk asks this for every record of a disc.
class SeenTexts {
  public:
    explicit SeenTexts(size_t expected) : slots_(std::bit_ceil(2 * expected + 2)) {}
    // False when `text` was met before.
    bool insert(std::string_view text) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = std::hash<std::string_view>{}(text)&mask;; i = (i + 1) & mask) {
            if (slots_[i].data() == nullptr) {
                slots_[i] = text;
                return true;
            }
            if (slots_[i] == text) return false;
        }
    }

  private:
    std::vector<std::string_view> slots_;  // empty ones have no data
};

// Joins records into entries, applying the DOS view's rules one record at a time.
// Records are views of the directory's data, which outlives the builder.
class EntryBuilder {
  public:
    EntryBuilder(size_t records, bool isRoot, const std::string& where, NoticeLog& notices)
        : isRoot_(isRoot),
          where_(where),
          notices_(notices),
          identifiers_(records),
          names_(records) {
        // Never reallocated, so the names seen stay where names_ points.
        entries_.reserve(records);
    }

    void add(const Record& record) {
        if (isSelfOrParent(record.identifier)) {
            endPieces();
            if (!isRoot_)
                entries_.push_back(makeEntry(record, record.identifier[0] == 0 ? "." : ".."));
            return;
        }
        if (record.flags & Associated) return;
        const std::string_view base = record.identifier.substr(0, record.identifier.find(';'));
        if (continuesPiece(record, base)) return;
        std::string dosName = isoDosName(record.identifier);
        if (dosName.empty())
            return note(std::string(record.identifier), "has no DOS name; left out");
        if (!identifiers_.insert(base)) return note(dosName, "older version left out");
        entries_.push_back(makeEntry(record, std::move(dosName)));
        const std::string& name = entries_.back().entry.name;
        if (!names_.insert(name)) note(name, "two entries have this DOS name");
        if (DosStamp stamp = recordedStamp(record.time); stamp.clamped)
            note(name, "date outside 1980-2107; the nearest DOS date is shown");
        if ((record.flags & MultiExtent) && !(record.flags & IsDirectory)) {
            pieceBase_ = base;
            note(name, "stored in several pieces; listed as one file");
        }
    }

    std::vector<DirectoryEntry> finish() {
        endPieces();
        return std::move(entries_);
    }

  private:
    // A further piece of a multi-extent file adds its size to the entry already made.
    bool continuesPiece(const Record& record, std::string_view base) {
        if (pieceBase_.empty()) return false;
        if (base != pieceBase_) {
            endPieces();
            return false;
        }
        entries_.back().entry.size += record.extent.length;
        if (!(record.flags & MultiExtent)) pieceBase_ = {};
        return true;
    }

    // A multi-extent file whose records stop before one without the flag.
    void endPieces() {
        if (pieceBase_.empty()) return;
        note(entries_.back().entry.name, "last piece missing");
        pieceBase_ = {};
    }

    void note(const std::string& name, const char* what) {
        notices_.add(where_ + (where_.ends_with('\\') ? "" : "\\") + name + ": " + what);
    }

    bool isRoot_;
    const std::string& where_;
    NoticeLog& notices_;
    std::vector<DirectoryEntry> entries_;
    SeenTexts identifiers_, names_;
    std::string_view pieceBase_;  // identifier of a multi-extent file still taking pieces
};

}  // namespace

std::optional<std::vector<DirectoryEntry>> parseDirectory(const uint8_t* data, uint32_t length,
                                                          bool isRoot, const std::string& where,
                                                          NoticeLog& notices) {
    std::optional<std::vector<Record>> records = splitRecords(data, length, where, notices);
    if (!records) return std::nullopt;
    EntryBuilder builder(records->size(), isRoot, where, notices);
    for (const Record& record : *records) builder.add(record);
    return builder.finish();
}

}  // namespace platform::dos::iso
