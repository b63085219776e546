#pragma once
// A dBASE table: the DBF data file, its memo file (FPT, or DBT for reading) and its
// production compound index (CDX), kept in step. Records are raw byte images;
// byte 0 is the deletion mark and fields follow in descriptor order.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/compound_index.h"
#include "platform/xbase/data_file.h"
#include "platform/xbase/memo_file.h"

namespace platform::xbase {

struct OpenOptions {
    bool writable = true;
    // Also open a same-name index the header does not announce (Clipper and Harbour
    // never set the flag); only tools want this.
    bool unannouncedIndex = false;
    // Leave the index closed (a reader that seeks in it by itself, or never uses it).
    bool openIndex = true;
    // Read ahead of small reads (a reader going forward); off for scattered reads.
    bool readAhead = true;
};

// Appended records not yet written: one allocation, reused from batch to batch.
class AppendBuffer {
  public:
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    void add(const void* bytes, size_t length) {
        if (length > capacity_ - size_) grow(size_ + length);
        std::memcpy(bytes_.get() + size_, bytes, length);
        size_ += length;
    }
    void swap(AppendBuffer& other) noexcept {
        std::swap(bytes_, other.bytes_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

  private:
    void grow(size_t needed);

    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

class Table {
  public:
    // Null with `error` set when the file cannot be opened or its header is corrupt.
    // A table that opens but must not be written says why in readOnlyReason().
    static std::unique_ptr<Table> open(const std::string& path, const OpenOptions& options,
                                       std::string& error);
    // Replaces any table at `path`: version 0x03, or 0xF5 with an FPT when a memo
    // field exists, and a CDX holding `tags` when there are any. Field offsets are
    // computed; D, L and M widths are forced to 8, 1 and 10.
    static std::unique_ptr<Table> create(const std::string& path, std::vector<FieldLayout> fields,
                                         const std::vector<TagDefinition>& tags,
                                         std::string& error);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::string& path() const { return path_; }
    uint8_t version() const { return version_; }
    const std::vector<FieldLayout>& fields() const { return fields_; }
    // Index of the field, letter case and trailing blanks ignored; -1 when none.
    int findField(std::string_view name) const;
    uint32_t recordLength() const { return recordLength_; }
    uint32_t headerLength() const { return headerLength_; }
    uint32_t recordCount() const { return count_; }
    // Oddities met while opening that did not stop it (count and size disagreeing).
    const std::vector<std::string>& warnings() const { return warnings_; }
    // Empty when the table may be written; otherwise why every write is refused.
    const std::string& readOnlyReason() const { return writeRefusal_; }
    CompoundIndex* index() const {
        indexWaitingAppends();
        return index_.get();
    }
    const std::string& indexPath() const { return indexPath_; }
    const std::string& memoPath() const { return memoPath_; }
    static bool isMemoField(const FieldLayout& field) {
        return (field.type == 'M' || field.type == 'G' || field.type == 'P' || field.type == 'W') &&
               (field.length == 4 || field.length == 10);
    }

    void blankRecord(uint8_t* record) const;
    // `number` counts from 1.
    bool read(uint32_t number, uint8_t* record, std::string& error) const;
    // `count` stored records from `first` in one read, for a reader going through them all.
    bool readRun(uint32_t first, uint32_t count, uint8_t* records, std::string& error) const;
    bool write(uint32_t number, const uint8_t* record, std::string& error);
    // Writes the record and the new count at once, unless appends are buffered.
    bool append(const uint8_t* record, std::string& error);
    // For a table filled in bulk that nobody reads before it is closed (a catalogue
    // being built): appended records collect in memory and are written a megabyte at a
    // time, behind the caller, and by flush and close. A crash loses those not written.
    void bufferAppends() { bufferAppends_ = true; }

    // The memo a memo field of `record` points at; empty when it points nowhere.
    bool readMemo(const FieldLayout& field, const uint8_t* record, std::string& text,
                  std::string& error) const;
    // Whether the memo of `record` reads as `text` (a lookup compares without copying).
    bool memoEquals(const FieldLayout& field, const uint8_t* record, std::string_view text,
                    bool& equal, std::string& error) const;
    // Stores `text` as a new memo and points the field of `record` at it (an empty
    // text points it nowhere). The record itself is written by the caller.
    bool writeMemo(const FieldLayout& field, uint8_t* record, std::string_view text,
                   std::string& error);

    // Removes records marked deleted. The packed data, memo and index files are
    // written beside the old ones and renamed into place behind a marker file, so a
    // crash leaves the old table or the new one (finished on the next open).
    bool pack(std::string& error);
    // Writes buffered appends, the header's count and date and the index.
    bool flush(std::string& error);
    bool close(std::string& error);

    // Verifies table, memos and index; true when no problem was found.
    bool check(std::vector<std::string>& problems) const;
    // Hands out the table's records in order (for index work). A read that fails
    // ends it early; its reason goes to `failure` when one is given.
    RecordSource recordSource(const std::shared_ptr<std::string>& failure = nullptr) const;

  private:
    Table() = default;
    bool load(const std::string& path, const OpenOptions& options, std::string& error);
    bool parseHeader(const uint8_t* header, size_t size, std::string& error);
    bool parseFields(const uint8_t* header, size_t size, std::string& error);
    void openMemo();
    void openIndex(bool unannounced);
    // Whole records after the count the header gives: counted (and the count
    // repaired) when no index has to hold them, else the table is not written.
    void countHiddenRecords();
    // Writes buffered appends; with `wait` false the write goes on behind the caller.
    bool flushAppends(std::string& error, bool wait = true);
    // Puts the keys of appended records still waiting into the index.
    void indexWaitingAppends() const;
    void stampHeaderCount();
    // Decides writeRefusal_, how appends are indexed and the blank record.
    void prepareForWrites();
    std::string combinedRefusal() const;
    bool writeHeaderCount(std::string& error);
    uint32_t memoPointer(const FieldLayout& field, const uint8_t* record, bool& valid) const;
    bool memoBlock(const FieldLayout& field, const uint8_t* record, uint32_t& block,
                   std::string& error) const;
    void setMemoPointer(const FieldLayout& field, uint8_t* record, uint32_t block) const;
    struct Replacement {
        std::string fresh, target;
    };
    bool commitPack(const std::vector<Replacement>& replacements, std::string& error);
    bool writePacked(const std::string& dataPath, const std::string& memoNewPath, uint32_t& kept,
                     std::string& error);
    std::string corrupt(const std::string& what) const;

    std::string path_;
    OpenOptions options_;
    // Before file_, which outlives them: a write behind may still be reading them.
    std::vector<uint8_t> header_;  // the whole header as read
    // The last-update date and the record count, written together.
    static constexpr size_t kCountStampLength = 7;
    // Appends written behind, each with the count stamp written after it; the file has
    // at most two writes on their way, so two buffers take turns.
    struct WriteBatch {
        AppendBuffer records;
        std::array<uint8_t, kCountStampLength> stamp{};
    };
    std::array<WriteBatch, 2> writing_;
    size_t nextBatch_ = 0;
    DataFile file_;
    uint8_t version_ = 0;
    uint8_t flags_ = 0;
    uint32_t headerLength_ = 0;
    uint32_t recordLength_ = 0;
    uint32_t storedCount_ = 0;  // records on disk
    uint32_t count_ = 0;        // stored plus buffered appends
    // Appends to a table whose index cannot refuse them are indexed in batches, by the
    // write behind; records after indexedCount_ are not in the index yet.
    bool batchIndexing_ = false;
    mutable uint32_t indexedCount_ = 0;
    AppendBuffer pending_;
    bool bufferAppends_ = false;
    bool changed_ = false;
    std::vector<FieldLayout> fields_;
    std::vector<std::string> warnings_;
    std::string fileRefusal_;  // why the data file takes no writes
    MemoFile memo_;
    std::string memoPath_;
    std::string memoRefusal_;  // why the memo file cannot be used
    std::unique_ptr<CompoundIndex> index_;
    std::string indexPath_;
    // Why writes fail, as readOnlyReason() tells it: fileRefusal_, an index that cannot
    // be kept, or memoRefusal_; decided when the files are opened.
    std::string writeRefusal_;
    std::vector<uint8_t> blank_;  // a blank record
};

// Puts a field definition in the form a new table stores: the name upper-cased,
// without trailing blanks, cut to 10 letters; the type upper-cased; D, L and M widths
// forced. False when the name is empty, the type is not one of C N F D L M, or the
// width and decimals do not suit the type.
bool normaliseFieldDefinition(FieldLayout& field);

// Finishes or discards a pack that was interrupted (called by open); false with the
// reason when a rename it must finish fails (the marker stays for the next try).
bool recoverInterruptedPack(const std::string& tablePath, std::string& error);

}  // namespace platform::xbase
