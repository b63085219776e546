/*
 * Opens a dBASE or FoxPro table file and serves its records, memos and compound index to readers
 * and writers. load reads the header, checks each field descriptor, opens the memo and index
 * companions, recovers records left past the header's count and builds a blank record and a
 * refusal string. A non-empty refusal blocks every write. Reads take stored records from the file
 * and newer ones from the append buffer. Appends collect in that buffer and are written behind in
 * batches with the header count. flush then orders records, count, disc sync and index so the
 * index never points past what is stored.
 */
#include "platform/xbase/table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/text.h"
#include "platform/xbase/file_system.h"
#include "platform/xbase/layout.h"
#include "platform/xbase/table_internal.h"

namespace platform::xbase {

using namespace layout;

namespace {

bool isVisualFoxPro(uint8_t version) {
    return version == kVisualFoxPro || version == kVisualFoxProAuto || version == kVisualFoxProVar;
}

// Any first byte outside these makes load fail, naming the byte in hex.
bool knownVersion(uint8_t version) {
    return version == kDbase3 || version == kDbase3Memo || version == kDbase4Memo ||
           version == kFoxProMemo || isVisualFoxPro(version);
}

// Two uppercase hex digits after 0x, so 0xA7 gives 10 and 7, which read as "0xA7".
std::string hex(uint8_t value) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[value >> 4] + digits[value & 15];
}

// Binary fields (VFP) are blank as zeros, text fields as blanks.
bool isBinaryField(const FieldLayout& field) {
    // Memo-type fields are binary only at width 4, a 32-bit pointer; at other widths they hold the
    // block number as digits, as memoPointer reads it.
    switch (field.type) {
        case 'I':
        case 'Y':
        case 'T':
        case '0':
            return true;
        case 'B':
            return field.length == 8;
        case 'M':
        case 'G':
        case 'P':
        case 'W':
            return field.length == 4;
        default:
            return false;
    }
}

}  // namespace

// Closing flushes pending appends and the header count; any error is dropped because a destructor
// cannot report it.
Table::~Table() {
    std::string ignored;
    close(ignored);
}

std::string Table::corrupt(const std::string& what) const {
    return path_ + ": not a valid table: " + what;
}

// On any failure the half-built table is discarded, a null pointer is returned and `error` says
// why.
std::unique_ptr<Table> Table::open(const std::string& path, const OpenOptions& options,
                                   std::string& error) {
    // A reader changes nothing, not even to finish a pack another run left behind.
    if (options.writable && !recoverInterruptedPack(path, error)) return nullptr;
    std::unique_ptr<Table> table(new Table());
    if (!table->load(path, options, error)) return nullptr;
    return table;
}

// The refusal is set before the index and hidden-record steps, which only fill it when it is still
// empty, so the first reason found is the one reported.
bool Table::load(const std::string& path, const OpenOptions& options, std::string& error) {
    path_ = path;
    options_ = options;
    warnings_.clear();
    fileRefusal_.clear();
    if (!file_.open(path, options.writable, error)) return false;
    file_.setReadAhead(options.readAhead ? kReadAhead : 0);
    if (options.writable && !file_.writable()) fileRefusal_ = "the file " + path + " is read-only";
    if (!options.writable) fileRefusal_ = "the table was opened for reading only";
    if (file_.size() < kHeaderSize) {
        error = corrupt("shorter than the 32-byte header");
        return false;
    }
    // Most headers fit the first read; a longer one is read again whole.
    constexpr size_t kFirstRead = 512;
    // A file shorter than 512 bytes is read only as far as it goes.
    std::vector<uint8_t> first(static_cast<size_t>(std::min<uint64_t>(kFirstRead, file_.size())));
    if (!file_.readAt(0, first.data(), first.size(), error)) return false;
    const uint32_t headerLength = get16(first.data() + kHeaderLength);
    // The header must hold at least the 32 fixed bytes plus one more (the descriptor terminator)
    // and may not run past the end of the file.
    if (headerLength < kHeaderSize + 1 || headerLength > file_.size()) {
        error = corrupt("header length " + std::to_string(headerLength) +
                        " does not fit a file of " + std::to_string(file_.size()) + " bytes");
        return false;
    }
    // header_ ends up exactly headerLength bytes, and parseHeader takes its size as the header
    // length.
    if (headerLength <= first.size()) {
        first.resize(headerLength);
        header_ = std::move(first);
    } else {
        header_.assign(headerLength, 0);
        if (!file_.readAt(0, header_.data(), header_.size(), error)) return false;
    }
    if (!parseHeader(header_.data(), header_.size(), error)) return false;
    // These steps need the parsed fields. The hidden-record count needs to know whether an index
    // is present, and prepareForWrites runs last because it folds every refusal found so far.
    openMemo();
    if (options.openIndex) openIndex(options.unannouncedIndex);
    countHiddenRecords();
    prepareForWrites();
    return true;
}

void Table::countHiddenRecords() {
    const uint32_t stated = get32(header_.data() + kRecordCount);
    // For example, a file of 1065 bytes with a 65-byte header and 100-byte records holds 10 whole
    // records; a stated count of 8 leads to scanning records 9 and 10.
    const uint64_t present = (file_.size() - headerLength_) / recordLength_;
    if (stated >= present) return;
    // A record starts with its deletion mark; the end-of-file mark or zeros after the
    // last record are no record.
    uint32_t hidden = 0;
    // The scan stops before the count would overflow 32 bits.
    for (uint64_t n = stated; n < present && n < 0xFFFFFFFFu; ++n) {
        uint8_t mark = 0;
        std::string ignored;
        // A failed read ends the scan, keeping what was counted so far.
        if (!file_.readAt(headerLength_ + n * recordLength_, &mark, 1, ignored)) break;
        if (mark != ' ' && mark != '*') break;
        ++hidden;
    }
    if (hidden == 0) return;
    // An append whose count never reached the header (a crash in between), or a
    // count another program damaged: the next append would overwrite them.
    const std::string found = path_ + ": header says " + std::to_string(stated) +
                              " records but the file holds " + std::to_string(hidden) +
                              " more after them";
    // This applies whether the index is open or only announced by the header flag.
    if (index_ || (flags_ & kProductionIndex)) {
        // Their keys may be missing from the index: counted, they would put the two
        // out of step, so nothing is written until the table is repaired.
        warnings_.push_back(found + "; not counted, and the table is not written");
        if (fileRefusal_.empty()) fileRefusal_ = found;
        return;
    }
    // Both counts move because these records are already in the file, not in the append buffer.
    storedCount_ = count_ = stated + hidden;
    put32(header_.data() + kRecordCount, count_);
    std::string error;
    // For a table that refuses writes, the records are counted in memory only and the header is
    // left as it is.
    if (!fileRefusal_.empty()) {
        warnings_.push_back(found + "; counted");
    } else if (file_.writeAt(kRecordCount, header_.data() + kRecordCount, 4, error)) {
        warnings_.push_back(found + "; counted, and the header's count repaired");
    } else {
        warnings_.push_back(found +
                            "; counted, but the header's count cannot be repaired: " + error);
        // If the header cannot be repaired it would disagree with the file, so every later write
        // is refused.
        fileRefusal_ = found + " and the count cannot be repaired";
    }
}

namespace {

// One field descriptor as it stands; the name stops at its first NUL.
FieldLayout readDescriptor(const uint8_t* d) {
    FieldLayout field;
    for (size_t i = 0; i < kFieldNameSize && d[kFieldName + i] != 0; ++i)
        field.name += static_cast<char>(d[kFieldName + i]);
    // Names are compared trimmed and in uppercase, here and in findField.
    field.name = upperAscii(trimRight(field.name));
    field.type = static_cast<char>(std::toupper(d[kFieldType]));
    field.length = d[kFieldWidth];
    field.decimals = d[kFieldDecimals];
    // Character fields wider than 255 keep the high byte of the width in place of
    // the decimals.
    if (field.type == 'C') {
        // For example, a width byte of 44 with a decimals byte of 1 gives a width of 300.
        field.length += 256u * d[kFieldDecimals];
        field.decimals = 0;
    }
    return field;
}

}  // namespace

// The field descriptors, each checked, with offsets that fit the record length.
bool Table::parseFields(const uint8_t* header, size_t size, std::string& error) {
    fields_.clear();
    // This reserve is an upper bound, one descriptor per 32 bytes after the fixed header.
    fields_.reserve(size > kHeaderSize ? (size - kHeaderSize) / kDescriptorSize : 0);
    // Byte 0 of every record is the deletion mark, so the first field starts at offset 1.
    uint32_t offset = 1;
    // Descriptors end at 0x0D, or where the header leaves no room for another.
    for (size_t at = kHeaderSize; at + kDescriptorSize <= size && header[at] != kHeaderTerminator;
         at += kDescriptorSize) {
        const uint8_t* d = header + at;
        FieldLayout field = readDescriptor(d);
        const std::string where = "field " + std::to_string(fields_.size() + 1);
        // A descriptor whose first name byte is NUL ends the list. A name made only of blanks is
        // an error instead.
        if (field.name.empty() && d[kFieldName] == 0) break;  // zero padding, not a field
        if (field.name.empty()) {
            error = corrupt(where + " has no name");
            return false;
        }
        if (field.length == 0) {
            error = corrupt(where + " (" + field.name + ") has width 0");
            return false;
        }
        // Offsets run on from field to field. Widths 10 and 8 give offsets 1 and 11, needing 19
        // bytes, so a record length of 18 is refused.
        field.offset = offset;
        offset += field.length;
        // Fields must fit the record length the header gives.
        if (offset > recordLength_) {
            error = corrupt("fields need " + std::to_string(offset) + " bytes but records are " +
                            std::to_string(recordLength_));
            return false;
        }
        fields_.push_back(std::move(field));
    }
    if (fields_.empty()) {
        error = corrupt("no field descriptors");
        return false;
    }
    // A field may not take the name of one before it; system fields (type 0) may.
    // Positions sorted by name once, rather than a set built for a few fields.
    std::vector<uint32_t> byName(fields_.size());
    for (uint32_t i = 0; i < byName.size(); ++i) byName[i] = i;
    // Equal names sort by file position, so each repeat follows the field it repeats. With fields
    // A, B, A, B the order is A0, A2, B1, B3, repeats sit at positions 2 and 3, and A is reported.
    std::sort(byName.begin(), byName.end(), [&](uint32_t a, uint32_t b) {
        return fields_[a].name != fields_[b].name ? fields_[a].name < fields_[b].name : a < b;
    });
    uint32_t twice = UINT32_MAX;  // the first field, in file order, that repeats a name
    for (size_t i = 1; i < byName.size(); ++i) {
        const FieldLayout& field = fields_[byName[i]];
        // Only the later field's type is tested for the system-field exemption.
        if (field.name == fields_[byName[i - 1]].name && field.type != '0')
            twice = std::min(twice, byName[i]);
    }
    if (twice != UINT32_MAX) {
        error = corrupt("field name " + fields_[twice].name + " appears twice");
        return false;
    }
    // Spare bytes at the end of each record are allowed but noted.
    if (offset < recordLength_)
        warnings_.push_back(path_ + ": records are " + std::to_string(recordLength_ - offset) +
                            " bytes longer than their fields");
    return true;
}

bool Table::parseHeader(const uint8_t* header, size_t size, std::string& error) {
    version_ = header[kVersion];
    if (!knownVersion(version_)) {
        error = corrupt("unsupported table type " + hex(version_));
        return false;
    }
    flags_ = header[kTableFlags];
    headerLength_ = static_cast<uint32_t>(size);
    recordLength_ = get16(header + kRecordLength);
    // A record needs its deletion mark and at least one byte of data.
    if (recordLength_ < 2) {
        error = corrupt("record length " + std::to_string(recordLength_));
        return false;
    }
    if (!parseFields(header, size, error)) return false;
    const uint32_t stated = get32(header + kRecordCount);
    const uint64_t present = (file_.size() - headerLength_) / recordLength_;
    // A count beyond the whole records present is cut down; with 12 stated and 10 present, 10 are
    // used. A count below them is handled by countHiddenRecords.
    storedCount_ = static_cast<uint32_t>(std::min<uint64_t>(stated, present));
    if (stated > present)
        warnings_.push_back(path_ + ": header says " + std::to_string(stated) +
                            " records but the file holds " + std::to_string(present) + "; using " +
                            std::to_string(present));
    count_ = storedCount_;
    // load may run again on the same object, so the append buffer and change flag start afresh.
    pending_.clear();
    changed_ = false;
    return true;
}

void Table::openMemo() {
    memo_.close();
    memoPath_.clear();
    memoRefusal_.clear();
    // Tables without memo fields have no memo file and no memo refusal.
    if (std::none_of(fields_.begin(), fields_.end(), isMemoField)) return;
    const bool dbt = version_ == kDbase3Memo || version_ == kDbase4Memo;
    memoPath_ = findCompanion(path_, memoExtension(path_, dbt));
    if (memoPath_.empty()) {
        // A missing memo file is not fatal: records still read, and only a non-zero memo pointer
        // fails, in memoBlock.
        memoRefusal_ = path_ + ": memo file " + memoExtension(path_, dbt) + " is missing";
        warnings_.push_back(memoRefusal_);
        return;
    }
    const MemoFile::Kind kind = version_ == kDbase3Memo   ? MemoFile::Kind::Dbt3
                                : version_ == kDbase4Memo ? MemoFile::Kind::Dbt4
                                                          : MemoFile::Kind::Fpt;
    std::string error;
    // MemoFile also reports DBT memos as unwritable, so writeMemo refuses non-empty text for dBASE
    // tables.
    if (!memo_.open(memoPath_, kind, file_.writable() && options_.writable, error)) {
        memoRefusal_ = error;
        warnings_.push_back(error);
    } else if (!memo_.repairNote().empty()) {
        warnings_.push_back(memo_.repairNote());
    }
}

void Table::openIndex(bool unannounced) {
    index_.reset();
    indexPath_.clear();
    const bool announced = (flags_ & kProductionIndex) != 0;
    // Without the header flag, an index is looked for only when the caller asks for it.
    if (!announced && !unannounced) return;
    indexPath_ = findCompanion(path_, indexExtension(path_));
    if (indexPath_.empty()) {
        // A missing index the header never announced is simply absent. One that was announced
        // blocks writes, which would leave it out of step.
        if (announced) {
            const std::string problem =
                path_ + ": production index " + indexExtension(path_) + " is missing";
            warnings_.push_back(problem);
            if (fileRefusal_.empty()) fileRefusal_ = problem;
        }
        return;
    }
    std::string error;
    index_ = CompoundIndex::open(indexPath_, fields_, recordLength_, error);
    if (!index_) {
        const std::string problem = indexPath_ + ": index cannot be read: " + error;
        warnings_.push_back(problem);
        if (fileRefusal_.empty()) fileRefusal_ = problem;
    }
}

void Table::prepareForWrites() {
    writeRefusal_ = combinedRefusal();
    // When no tag refuses duplicates, no insert can fail, so appended records are indexed later in
    // batches rather than one by one.
    batchIndexing_ = index_ && !index_->refusesDuplicates();
    indexedCount_ = count_;
    // blank_ is the template blankRecord copies: blanks for text fields and zeros for binary ones.
    blank_.assign(recordLength_, ' ');
    for (const FieldLayout& field : fields_)
        if (isBinaryField(field)) std::fill_n(blank_.begin() + field.offset, field.length, 0);
}

std::string Table::combinedRefusal() const {
    // When several reasons apply, they are checked in this order: file, index, then memo.
    if (!fileRefusal_.empty()) return fileRefusal_;
    if (index_) {
        std::string reason = index_->readOnlyReason();
        if (!reason.empty()) return indexPath_ + ": " + reason;
    }
    if (!memoPath_.empty() && !memoRefusal_.empty()) return memoRefusal_;
    if (!memoRefusal_.empty()) return memoRefusal_;
    return {};
}

// Returns the position in fields_, or -1 when no field has the name.
int Table::findField(std::string_view name) const {
    const std::string wanted = upperAscii(trimRight(name));
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == wanted) return static_cast<int>(i);
    return -1;
}

void Table::blankRecord(uint8_t* record) const {
    std::copy(blank_.begin(), blank_.end(), record);
}

bool Table::read(uint32_t number, uint8_t* record, std::string& error) const {
    // Record numbers start at 1 and include appends still in the buffer.
    if (number < 1 || number > count_) {
        error = path_ + ": record " + std::to_string(number) + " does not exist (" +
                std::to_string(count_) + " records)";
        return false;
    }
    if (number > storedCount_) {
        // For example, with 10 records stored and 13 in all, record 12 is the second record in the
        // buffer.
        const size_t at = static_cast<size_t>(number - storedCount_ - 1) * recordLength_;
        std::memcpy(record, pending_.data() + at, recordLength_);
        return true;
    }
    const uint64_t offset = headerLength_ + static_cast<uint64_t>(number - 1) * recordLength_;
    return file_.readAt(offset, record, recordLength_, error);
}

bool Table::readRun(uint32_t first, uint32_t count, uint8_t* records, std::string& error) const {
    // The check is written to avoid overflow: with 10 stored and a run of 3, `first` may be at
    // most 8. A run of 0 passes and reads nothing.
    if (first < 1 || count > storedCount_ || first > storedCount_ - count + 1) {
        error = path_ + ": records " + std::to_string(first) + " to " +
                std::to_string(uint64_t{first} + count - 1) + " are not all stored (" +
                std::to_string(storedCount_) + " records)";
        return false;
    }
    const uint64_t offset = headerLength_ + static_cast<uint64_t>(first - 1) * recordLength_;
    return file_.readAt(offset, records, static_cast<size_t>(count) * recordLength_, error);
}

bool Table::write(uint32_t number, const uint8_t* record, std::string& error) {
    if (const std::string& reason = readOnlyReason(); !reason.empty()) {
        error = "cannot change " + path_ + ": " + reason;
        return false;
    }
    std::vector<uint8_t> before(recordLength_);
    // The old record is needed both to skip unchanged writes and to move the record's index keys.
    if (!read(number, before.data(), error)) return false;
    if (std::equal(before.begin(), before.end(), record)) return true;
    // Batched appends must be in the index before one of them is changed.
    indexWaitingAppends();
    // The index is updated before the file, so a refused key such as a duplicate leaves the record
    // untouched.
    if (index_ && !index_->update(before.data(), record, number, error)) return false;
    if (number > storedCount_) {
        const size_t at = static_cast<size_t>(number - storedCount_ - 1) * recordLength_;
        std::memcpy(pending_.data() + at, record, recordLength_);
    } else {
        const uint64_t offset = headerLength_ + static_cast<uint64_t>(number - 1) * recordLength_;
        if (!file_.writeAt(offset, record, recordLength_, error)) {
            std::string ignored;
            // If the file write fails, the index is turned back to the old keys; a failure here is
            // not reported.
            if (index_) index_->update(record, before.data(), number, ignored);
            return false;
        }
    }
    changed_ = true;
    return true;
}

void AppendBuffer::grow(size_t needed) {
    // The buffer grows to at least what is needed, at least double its capacity and at least 64
    // KiB. The new bytes start uninitialised, and only the used part is copied.
    const size_t capacity = std::max({needed, 2 * capacity_, size_t{1} << 16});
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

bool Table::append(const uint8_t* record, std::string& error) {
    if (const std::string& reason = readOnlyReason(); !reason.empty()) {
        error = "cannot append to " + path_ + ": " + reason;
        return false;
    }
    const uint64_t end = headerLength_ + (static_cast<uint64_t>(count_) + 1) * recordLength_;
    // The end offset after this record must stay within 0x7FFFFFFF bytes; the count must not wrap.
    if (count_ == 0xFFFFFFFFu || end > 0x7FFFFFFFu) {
        error = "cannot append to " + path_ + ": the table is full (2 GB)";
        return false;
    }
    // Without batching, the key goes in first under the new record number, so a refused key means
    // the record is never added.
    if (index_ && !batchIndexing_) {
        if (!index_->insert(record, count_ + 1, error)) return false;
        indexedCount_ = count_ + 1;
    }
    pending_.add(record, recordLength_);
    ++count_;
    changed_ = true;
    // With buffering off, each append is written and waited for at once.
    if (!bufferAppends_) return flushAppends(error);
    // A full buffer is written while the next one fills.
    if (pending_.size() >= kAppendBuffer) return flushAppends(error, false);
    return true;
}

bool Table::flushAppends(std::string& error, bool wait) {
    // With nothing buffered, this only waits for writes already behind.
    if (pending_.empty()) return file_.finishWrites(error);
    // Room for another write behind: the batch written two flushes ago is then done,
    // and its buffer takes this one.
    if (!file_.roomBehind(error)) return false;
    WriteBatch& batch = writing_[nextBatch_];
    nextBatch_ = (nextBatch_ + 1) % writing_.size();
    // Records first, then the end mark, then the count: a crash in between leaves
    // the old count, which still describes whole records.
    pending_.add(&kEndOfFile, 1);
    // The batch starts where the old end-of-file mark stood, right after the stored records, and
    // overwrites it.
    const uint64_t offset = headerLength_ + static_cast<uint64_t>(storedCount_) * recordLength_;
    const uint32_t batchFirst = storedCount_ + 1;
    // The count moves on before the write completes. The stamp is copied into the batch so a later
    // stamp cannot change bytes still waiting to be written.
    storedCount_ = count_;
    stampHeaderCount();
    std::copy_n(header_.begin() + kUpdateYear, kCountStampLength, batch.stamp.begin());
    // The swap hands the batch's old buffer back to pending_ for reuse, cleared.
    batch.records.swap(pending_);
    pending_.clear();
    std::function<void()> indexBatch;
    if (batchIndexing_ && indexedCount_ < count_) {
        // The records not yet indexed are the tail of this batch.
        const uint32_t first = indexedCount_ + 1, last = count_;
        const uint8_t* records =
            batch.records.data() + static_cast<size_t>(first - batchFirst) * recordLength_;
        indexBatch = [index = index_.get(), records, first, last, length = recordLength_] {
            std::string ignored;  // no tag of a batch-indexed table refuses a record
            index->insertBatch(records, length, first, last - first + 1, ignored);
        };
        indexedCount_ = count_;
    }
    file_.writeBehind({{offset, batch.records.data(), batch.records.size()},
                       {kUpdateYear, batch.stamp.data(), kCountStampLength}},
                      std::move(indexBatch));
    // With `wait` false the result covers only queuing, not the write itself.
    return !wait || file_.finishWrites(error);
}

void Table::indexWaitingAppends() const {
    // Without batching every append was indexed as it came, so there is nothing to catch up.
    if (!batchIndexing_) return;
    std::string ignored;
    file_.finishWrites(ignored);  // a write behind may be indexing its batch; its failure stays
    if (!index_ || indexedCount_ >= count_) return;
    // The rest are still in the append buffer.
    index_->insertBatch(
        pending_.data() + static_cast<size_t>(indexedCount_ - storedCount_) * recordLength_,
        recordLength_, indexedCount_ + 1, count_ - indexedCount_, ignored);
    indexedCount_ = count_;
}

// The date bytes and the count are contiguous from the update-year offset, so one write of the
// stamp carries both.
void Table::stampHeaderCount() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    uint8_t* bytes = header_.data() + kUpdateYear;
    // VFP keeps a two-digit year; the dBASE family counts years from 1900.
    bytes[0] = static_cast<uint8_t>(isVisualFoxPro(version_) ? local.tm_year % 100 : local.tm_year);
    bytes[1] = static_cast<uint8_t>(local.tm_mon + 1);
    bytes[2] = static_cast<uint8_t>(local.tm_mday);
    put32(bytes + 3, storedCount_);
}

bool Table::writeHeaderCount(std::string& error) {
    if (!file_.finishWrites(error)) return false;  // a write behind may still be sending the count
    stampHeaderCount();
    return file_.writeAt(kUpdateYear, header_.data() + kUpdateYear, kCountStampLength, error);
}

// A closed or unchanged table needs nothing written.
bool Table::flush(std::string& error) {
    if (!file_.isOpen() || !changed_) return true;
    // flushAppends waits for its own write, so the count goes out only after the records it
    // describes.
    if (!flushAppends(error) || !writeHeaderCount(error)) return false;
    // Records and memos reach the disc before the index that points at them.
    if (!file_.sync(error) || (memo_.writable() && !memo_.sync(error))) return false;
    indexWaitingAppends();
    if (index_ && !index_->flush(error)) return false;
    changed_ = false;
    return true;
}

// Each step runs even after an earlier one fails, but only the first error is returned.
bool Table::close(std::string& error) {
    if (!file_.isOpen()) return true;
    bool ok = flush(error);
    indexWaitingAppends();  // no helper may still be using the index
    index_.reset();
    std::string closing;
    if (!memo_.close(closing) && ok) {
        error = closing;
        ok = false;
    }
    if (!file_.close(closing) && ok) {
        error = closing;
        ok = false;
    }
    pending_.clear();
    return ok;
}

uint32_t Table::memoPointer(const FieldLayout& field, const uint8_t* record, bool& valid) const {
    valid = true;
    const uint8_t* p = record + field.offset;
    // A 4-byte field holds the block as a binary word. Otherwise digits may be padded by blanks or
    // NULs, and a blank after a digit ends the number.
    if (field.length == 4) return get32(p);
    uint64_t value = 0;
    bool digits = false;
    for (uint32_t i = 0; i < field.length; ++i) {
        if (p[i] == ' ' || p[i] == 0) {
            if (digits) break;
            continue;
        }
        // Blank or all-NUL fields give block 0 and stay valid. A field reading "  1234    " gives
        // 1234, while any other character, or a value over 32 bits, marks it invalid.
        value = value * 10 + static_cast<uint64_t>(p[i] - '0');
        if (p[i] < '0' || p[i] > '9' || value > 0xFFFFFFFFu) {
            valid = false;
            return 0;
        }
        digits = true;
    }
    return static_cast<uint32_t>(value);
}

void Table::setMemoPointer(const FieldLayout& field, uint8_t* record, uint32_t block) const {
    uint8_t* p = record + field.offset;
    if (field.length == 4) {
        put32(p, block);
        return;
    }
    // Digits are right-aligned and block 0 leaves all blanks: at width 10, block 57 is eight
    // blanks and then "57".
    std::fill_n(p, field.length, ' ');
    if (block == 0) return;
    const std::string digits = std::to_string(block);
    std::copy(digits.begin(), digits.end(), p + field.length - digits.size());
}

bool Table::readMemo(const FieldLayout& field, const uint8_t* record, std::string& text,
                     std::string& error) const {
    text.clear();
    uint32_t block = 0;
    if (!memoBlock(field, record, block, error)) return false;
    // Block 0 means no memo, which reads as empty text.
    return block == 0 || memo_.read(block, text, error);
}

bool Table::memoEquals(const FieldLayout& field, const uint8_t* record, std::string_view text,
                       bool& equal, std::string& error) const {
    uint32_t block = 0;
    if (!memoBlock(field, record, block, error)) return false;
    if (block == 0) {
        equal = text.empty();
        return true;
    }
    return memo_.equals(block, text, equal, error);
}

// The memo block a record's field points at (0: no memo), with the memo file open.
bool Table::memoBlock(const FieldLayout& field, const uint8_t* record, uint32_t& block,
                      std::string& error) const {
    bool valid = true;
    block = memoPointer(field, record, valid);
    if (!valid) {
        error = path_ + ": field " + field.name + " holds no valid memo pointer";
        return false;
    }
    // A missing memo file matters only when a pointer actually needs it.
    if (block != 0 && !memo_.isOpen()) {
        error = memoRefusal_.empty() ? path_ + ": no memo file" : memoRefusal_;
        return false;
    }
    return true;
}

bool Table::writeMemo(const FieldLayout& field, uint8_t* record, std::string_view text,
                      std::string& error) {
    if (const std::string& reason = readOnlyReason(); !reason.empty()) {
        error = "cannot change " + path_ + ": " + reason;
        return false;
    }
    if (!isMemoField(field)) {
        error = path_ + ": field " + field.name + " is not a memo field";
        return false;
    }
    uint32_t block = 0;
    // Empty text stores pointer 0 and writes no memo; the old memo stays in the memo file,
    // unreferenced.
    if (!text.empty()) {
        if (!memo_.writable()) {
            error = "cannot change " + path_ + ": its memo file cannot be written";
            return false;
        }
        if (!memo_.write(text, kFptTextType, block, error)) return false;
    }
    // Only the caller's record buffer changes here; the record reaches the table when the caller
    // passes it to write or append.
    setMemoPointer(field, record, block);
    return true;
}

RecordSource Table::recordSource(const std::shared_ptr<std::string>& failure) const {
    // Reads stored records a chunk at a time; a failed read ends the source and is
    // kept in `failure`, so that an early end is not taken for the last record.
    struct State {
        std::vector<uint8_t> chunk;
        uint32_t first = 1, loaded = 0, next = 1;
    };
    // State is shared, so copies of the source advance together. The lambda captures `this`, so
    // the table must outlive the source.
    auto state = std::make_shared<State>();
    return [this, state, failure](uint32_t& number, const uint8_t*& data) {
        State& st = *state;
        // count_ is read at each call, so records appended after the source was made are returned
        // too.
        if (st.next > count_) return false;
        if (st.next >= st.first + st.loaded) {
            // About 64 KiB of stored records are read at once; with 300-byte records that is 218
            // per chunk.
            const uint32_t perChunk = std::max<uint32_t>(1, (1u << 16) / recordLength_);
            st.first = st.next;
            st.loaded = std::min(perChunk, count_ - st.next + 1);
            st.chunk.resize(static_cast<size_t>(st.loaded) * recordLength_);
            std::string error;
            bool readOk;
            // A chunk reaching into buffered appends is replaced by a single record taken through
            // read.
            if (st.next > storedCount_ || st.next + st.loaded - 1 > storedCount_) {
                st.loaded = 1;
                readOk = read(st.next, st.chunk.data(), error);
            } else {
                const uint64_t offset =
                    headerLength_ + static_cast<uint64_t>(st.next - 1) * recordLength_;
                readOk = file_.readAt(offset, st.chunk.data(), st.chunk.size(), error);
            }
            if (!readOk) {
                if (failure) *failure = error;
                return false;
            }
        }
        number = st.next;
        data = st.chunk.data() + static_cast<size_t>(st.next - st.first) * recordLength_;
        ++st.next;
        return true;
    };
}

bool Table::check(std::vector<std::string>& problems) const {
    const size_t before = problems.size();
    for (const std::string& warning : warnings_) problems.push_back(warning);
    std::vector<uint8_t> record(recordLength_);
    std::string text, error;
    // The first failed read ends the record scan, since later reads would likely fail the same
    // way.
    for (uint32_t n = 1; n <= count_; ++n) {
        if (!read(n, record.data(), error)) {
            problems.push_back(error);
            break;
        }
        if (record[0] != kLiveMark && record[0] != kDeletedMark)
            problems.push_back(path_ + ": record " + std::to_string(n) + " has deletion mark " +
                               hex(record[0]));
        for (const FieldLayout& field : fields_)
            if (isMemoField(field) && !readMemo(field, record.data(), text, error))
                problems.push_back("record " + std::to_string(n) + ": " + error);
    }
    // The index is brought up to date first, so it is checked against every record.
    indexWaitingAppends();
    if (index_) {
        auto failure = std::make_shared<std::string>();
        index_->check(recordSource(failure), problems);
        if (!failure->empty()) problems.push_back(*failure);
    }
    // True only when neither warnings nor new problems were added.
    return problems.size() == before;
}

}  // namespace platform::xbase
