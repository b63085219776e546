#include "platform/xbase/table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/xbase/file_system.h"
#include "platform/xbase/layout.h"

namespace platform::xbase {

using namespace layout;

namespace {

// Appended records are kept in memory up to this size before they are written.
constexpr size_t kAppendBuffer = 1 << 20;
// Records are read ahead up to this size for scans.
constexpr size_t kReadAhead = 1 << 16;
constexpr const char* kNewSuffix = "~new";
constexpr const char* kPackMarker = "~pack";

bool isVisualFoxPro(uint8_t version) {
    return version == kVisualFoxPro || version == kVisualFoxProAuto || version == kVisualFoxProVar;
}

bool knownVersion(uint8_t version) {
    return version == kDbase3 || version == kDbase3Memo || version == kDbase4Memo ||
           version == kFoxProMemo || isVisualFoxPro(version);
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string trimRight(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return std::string(text.substr(0, end));
}

std::string hex(uint8_t value) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[value >> 4] + digits[value & 15];
}

// Binary fields (VFP) are blank as zeros, text fields as blanks.
bool isBinaryField(const FieldLayout& field) {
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

Table::~Table() {
    std::string ignored;
    close(ignored);
}

std::string Table::corrupt(const std::string& what) const {
    return path_ + ": not a valid table: " + what;
}

std::unique_ptr<Table> Table::open(const std::string& path, const OpenOptions& options,
                                   std::string& error) {
    // A reader changes nothing, not even to finish a pack another run left behind.
    if (options.writable && !recoverInterruptedPack(path, error)) return nullptr;
    std::unique_ptr<Table> table(new Table());
    if (!table->load(path, options, error)) return nullptr;
    return table;
}

bool Table::load(const std::string& path, const OpenOptions& options, std::string& error) {
    path_ = path;
    options_ = options;
    warnings_.clear();
    readOnly_.clear();
    if (!file_.open(path, options.writable, error)) return false;
    file_.setReadAhead(options.readAhead ? kReadAhead : 0);
    if (options.writable && !file_.writable()) readOnly_ = "the file " + path + " is read-only";
    if (!options.writable) readOnly_ = "the table was opened for reading only";
    if (file_.size() < kHeaderSize) {
        error = corrupt("shorter than the 32-byte header");
        return false;
    }
    // Most headers fit the first read; a longer one is read again whole.
    constexpr size_t kFirstRead = 512;
    std::vector<uint8_t> first(static_cast<size_t>(std::min<uint64_t>(kFirstRead, file_.size())));
    if (!file_.readAt(0, first.data(), first.size(), error)) return false;
    const uint32_t headerLength = get16(first.data() + kHeaderLength);
    if (headerLength < kHeaderSize + 1 || headerLength > file_.size()) {
        error = corrupt("header length " + std::to_string(headerLength) +
                        " does not fit a file of " + std::to_string(file_.size()) + " bytes");
        return false;
    }
    if (headerLength <= first.size()) {
        first.resize(headerLength);
        header_ = std::move(first);
    } else {
        header_.assign(headerLength, 0);
        if (!file_.readAt(0, header_.data(), header_.size(), error)) return false;
    }
    if (!parseHeader(header_.data(), header_.size(), error)) return false;
    openMemo();
    if (options.openIndex) openIndex(options.unannouncedIndex);
    countHiddenRecords();
    settleRefusal();
    return true;
}

void Table::countHiddenRecords() {
    const uint32_t stated = get32(header_.data() + kRecordCount);
    const uint64_t present = (file_.size() - headerLength_) / recordLength_;
    if (stated >= present) return;
    // A record starts with its deletion mark; the end-of-file mark or zeros after the
    // last record are no record.
    uint32_t hidden = 0;
    for (uint64_t n = stated; n < present && n < 0xFFFFFFFFu; ++n) {
        uint8_t mark = 0;
        std::string ignored;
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
    if (index_ || (flags_ & kProductionIndex)) {
        // Their keys may be missing from the index: counted, they would put the two
        // out of step, so nothing is written until the table is repaired.
        warnings_.push_back(found + "; not counted, and the table is not written");
        if (readOnly_.empty()) readOnly_ = found;
        return;
    }
    storedCount_ = count_ = stated + hidden;
    put32(header_.data() + kRecordCount, count_);
    std::string error;
    if (!readOnly_.empty()) {
        warnings_.push_back(found + "; counted");
    } else if (file_.writeAt(kRecordCount, header_.data() + kRecordCount, 4, error)) {
        warnings_.push_back(found + "; counted, and the header's count repaired");
    } else {
        warnings_.push_back(found +
                            "; counted, but the header's count cannot be repaired: " + error);
        readOnly_ = found + " and the count cannot be repaired";
    }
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
    if (recordLength_ < 2) {
        error = corrupt("record length " + std::to_string(recordLength_));
        return false;
    }
    fields_.clear();
    std::set<std::string> names;
    uint32_t offset = 1;
    // Descriptors end at 0x0D, or where the header leaves no room for another.
    for (size_t at = kHeaderSize; at + kDescriptorSize <= size && header[at] != kHeaderTerminator;
         at += kDescriptorSize) {
        const uint8_t* d = header + at;
        FieldLayout field;
        for (size_t i = 0; i < kFieldNameSize && d[kFieldName + i] != 0; ++i)
            field.name += static_cast<char>(d[kFieldName + i]);
        field.name = upper(trimRight(field.name));
        field.type = static_cast<char>(std::toupper(d[kFieldType]));
        field.length = d[kFieldWidth];
        field.decimals = d[kFieldDecimals];
        if (field.type == 'C') {
            field.length += 256u * d[kFieldDecimals];
            field.decimals = 0;
        }
        const std::string where = "field " + std::to_string(fields_.size() + 1);
        if (field.name.empty() && d[kFieldName] == 0) break;  // zero padding, not a field
        if (field.name.empty()) {
            error = corrupt(where + " has no name");
            return false;
        }
        if (field.length == 0) {
            error = corrupt(where + " (" + field.name + ") has width 0");
            return false;
        }
        if (!names.insert(field.name).second && field.type != '0') {
            error = corrupt("field name " + field.name + " appears twice");
            return false;
        }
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
    if (offset < recordLength_)
        warnings_.push_back(path_ + ": records are " + std::to_string(recordLength_ - offset) +
                            " bytes longer than their fields");
    const uint32_t stated = get32(header + kRecordCount);
    const uint64_t present = (file_.size() - headerLength_) / recordLength_;
    storedCount_ = static_cast<uint32_t>(std::min<uint64_t>(stated, present));
    if (stated > present)
        warnings_.push_back(path_ + ": header says " + std::to_string(stated) +
                            " records but the file holds " + std::to_string(present) + "; using " +
                            std::to_string(present));
    count_ = storedCount_;
    pending_.clear();
    changed_ = false;
    return true;
}

void Table::openMemo() {
    memo_.close();
    memoPath_.clear();
    memoProblem_.clear();
    if (std::none_of(fields_.begin(), fields_.end(), isMemoField)) return;
    const bool dbt = version_ == kDbase3Memo || version_ == kDbase4Memo;
    memoPath_ = findCompanion(path_, memoExtension(path_, dbt));
    if (memoPath_.empty()) {
        memoProblem_ = path_ + ": memo file " + memoExtension(path_, dbt) + " is missing";
        warnings_.push_back(memoProblem_);
        return;
    }
    const MemoFile::Kind kind = version_ == kDbase3Memo   ? MemoFile::Kind::Dbt3
                                : version_ == kDbase4Memo ? MemoFile::Kind::Dbt4
                                                          : MemoFile::Kind::Fpt;
    std::string error;
    if (!memo_.open(memoPath_, kind, file_.writable() && options_.writable, error)) {
        memoProblem_ = error;
        warnings_.push_back(error);
    } else if (!memo_.repairNote().empty()) {
        warnings_.push_back(memo_.repairNote());
    }
}

void Table::openIndex(bool unannounced) {
    index_.reset();
    indexPath_.clear();
    const bool announced = (flags_ & kProductionIndex) != 0;
    if (!announced && !unannounced) return;
    indexPath_ = findCompanion(path_, indexExtension(path_));
    if (indexPath_.empty()) {
        if (announced) {
            const std::string problem =
                path_ + ": production index " + indexExtension(path_) + " is missing";
            warnings_.push_back(problem);
            if (readOnly_.empty()) readOnly_ = problem;
        }
        return;
    }
    std::string error;
    index_ = CompoundIndex::open(indexPath_, fields_, recordLength_, error);
    if (!index_) {
        const std::string problem = indexPath_ + ": index cannot be read: " + error;
        warnings_.push_back(problem);
        if (readOnly_.empty()) readOnly_ = problem;
    }
}

void Table::settleRefusal() {
    refusal_ = computeRefusal();
    batchIndexing_ = index_ && !index_->refusesDuplicates();
    indexedCount_ = count_;
    blank_.assign(recordLength_, ' ');
    for (const FieldLayout& field : fields_)
        if (isBinaryField(field)) std::fill_n(blank_.begin() + field.offset, field.length, 0);
}

std::string Table::computeRefusal() const {
    if (!readOnly_.empty()) return readOnly_;
    if (index_) {
        std::string reason = index_->readOnlyReason();
        if (!reason.empty()) return indexPath_ + ": " + reason;
    }
    if (!memoPath_.empty() && !memoProblem_.empty()) return memoProblem_;
    if (!memoProblem_.empty()) return memoProblem_;
    return {};
}

int Table::findField(std::string_view name) const {
    const std::string wanted = upper(trimRight(name));
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == wanted) return static_cast<int>(i);
    return -1;
}

void Table::blankRecord(uint8_t* record) const {
    std::copy(blank_.begin(), blank_.end(), record);
}

bool Table::read(uint32_t number, uint8_t* record, std::string& error) const {
    if (number < 1 || number > count_) {
        error = path_ + ": record " + std::to_string(number) + " does not exist (" +
                std::to_string(count_) + " records)";
        return false;
    }
    if (number > storedCount_) {
        const size_t at = static_cast<size_t>(number - storedCount_ - 1) * recordLength_;
        std::memcpy(record, pending_.data() + at, recordLength_);
        return true;
    }
    const uint64_t offset = headerLength_ + static_cast<uint64_t>(number - 1) * recordLength_;
    return file_.readAt(offset, record, recordLength_, error);
}

bool Table::readRun(uint32_t first, uint32_t count, uint8_t* records, std::string& error) const {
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
    if (!read(number, before.data(), error)) return false;
    if (std::equal(before.begin(), before.end(), record)) return true;
    settleIndex();
    if (index_ && !index_->update(before.data(), record, number, error)) return false;
    if (number > storedCount_) {
        const size_t at = static_cast<size_t>(number - storedCount_ - 1) * recordLength_;
        std::memcpy(pending_.data() + at, record, recordLength_);
    } else {
        const uint64_t offset = headerLength_ + static_cast<uint64_t>(number - 1) * recordLength_;
        if (!file_.writeAt(offset, record, recordLength_, error)) {
            std::string ignored;
            if (index_) index_->update(record, before.data(), number, ignored);
            return false;
        }
    }
    changed_ = true;
    return true;
}

void AppendBuffer::grow(size_t needed) {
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
    if (count_ == 0xFFFFFFFFu || end > 0x7FFFFFFFu) {
        error = "cannot append to " + path_ + ": the table is full (2 GB)";
        return false;
    }
    if (index_ && !batchIndexing_) {
        if (!index_->insert(record, count_ + 1, error)) return false;
        indexedCount_ = count_ + 1;
    }
    pending_.add(record, recordLength_);
    ++count_;
    changed_ = true;
    if (!bufferAppends_) return flushAppends(error);
    // A full buffer is written while the next one fills.
    if (pending_.size() >= kAppendBuffer) return flushAppends(error, false);
    return true;
}

bool Table::flushAppends(std::string& error, bool wait) {
    if (pending_.empty()) return file_.settle(error);
    // Room for another write behind: the batch written two flushes ago is then done,
    // and its buffer takes this one.
    if (!file_.roomBehind(error)) return false;
    WriteBatch& batch = writing_[nextBatch_];
    nextBatch_ = (nextBatch_ + 1) % writing_.size();
    // Records first, then the end mark, then the count: a crash in between leaves
    // the old count, which still describes whole records.
    pending_.add(&kEndOfFile, 1);
    const uint64_t offset = headerLength_ + static_cast<uint64_t>(storedCount_) * recordLength_;
    const uint32_t batchFirst = storedCount_ + 1;
    storedCount_ = count_;
    stampHeaderCount();
    std::copy_n(header_.begin() + kUpdateYear, kCountStampLength, batch.stamp.begin());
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
    return !wait || file_.settle(error);
}

void Table::settleIndex() const {
    if (!batchIndexing_) return;
    std::string ignored;
    file_.settle(ignored);  // a write behind may be indexing its batch; its failure stays
    if (!index_ || indexedCount_ >= count_) return;
    // The rest are still in the append buffer.
    index_->insertBatch(
        pending_.data() + static_cast<size_t>(indexedCount_ - storedCount_) * recordLength_,
        recordLength_, indexedCount_ + 1, count_ - indexedCount_, ignored);
    indexedCount_ = count_;
}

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
    if (!file_.settle(error)) return false;  // a write behind may still be sending the count
    stampHeaderCount();
    return file_.writeAt(kUpdateYear, header_.data() + kUpdateYear, kCountStampLength, error);
}

bool Table::flush(std::string& error) {
    if (!file_.isOpen() || !changed_) return true;
    if (!flushAppends(error) || !writeHeaderCount(error)) return false;
    // Records and memos reach the disc before the index that points at them.
    if (!file_.sync(error) || (memo_.writable() && !memo_.sync(error))) return false;
    settleIndex();
    if (index_ && !index_->flush(error)) return false;
    changed_ = false;
    return true;
}

bool Table::close(std::string& error) {
    if (!file_.isOpen()) return true;
    bool ok = flush(error);
    settleIndex();  // no helper may still be using the index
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
    if (field.length == 4) return get32(p);
    uint64_t value = 0;
    bool digits = false;
    for (uint32_t i = 0; i < field.length; ++i) {
        if (p[i] == ' ' || p[i] == 0) {
            if (digits) break;
            continue;
        }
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
    if (block != 0 && !memo_.isOpen()) {
        error = memoProblem_.empty() ? path_ + ": no memo file" : memoProblem_;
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
    if (!text.empty()) {
        if (!memo_.writable()) {
            error = "cannot change " + path_ + ": its memo file cannot be written";
            return false;
        }
        if (!memo_.write(text, kFptTextType, block, error)) return false;
    }
    setMemoPointer(field, record, block);
    return true;
}

RecordSource Table::recordSource() const {
    // Reads stored records a chunk at a time; a failed read ends the source.
    struct State {
        std::vector<uint8_t> chunk;
        uint32_t first = 1, loaded = 0, next = 1;
    };
    auto state = std::make_shared<State>();
    return [this, state](uint32_t& number, const uint8_t*& data) {
        State& st = *state;
        if (st.next > count_) return false;
        if (st.next >= st.first + st.loaded) {
            const uint32_t perChunk = std::max<uint32_t>(1, (1u << 16) / recordLength_);
            st.first = st.next;
            st.loaded = std::min(perChunk, count_ - st.next + 1);
            st.chunk.resize(static_cast<size_t>(st.loaded) * recordLength_);
            std::string error;
            if (st.next > storedCount_ || st.next + st.loaded - 1 > storedCount_) {
                st.loaded = 1;
                if (!read(st.next, st.chunk.data(), error)) return false;
            } else {
                const uint64_t offset =
                    headerLength_ + static_cast<uint64_t>(st.next - 1) * recordLength_;
                if (!file_.readAt(offset, st.chunk.data(), st.chunk.size(), error)) return false;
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
    settleIndex();
    if (index_) index_->check(recordSource(), problems);
    return problems.size() == before;
}

bool Table::writePacked(const std::string& dataPath, const std::string& memoNewPath, uint32_t& kept,
                        std::string& error) {
    DataFile out;
    if (!out.create(dataPath, error)) return false;
    MemoFile memoOut;
    const bool rewriteMemo = !memoNewPath.empty();
    if (rewriteMemo &&
        !memoOut.create(memoNewPath, static_cast<uint16_t>(memo_.blockSize()), error))
        return false;
    std::vector<uint8_t> header = header_;
    std::vector<uint8_t> chunk;
    std::vector<uint8_t> record(recordLength_);
    std::string text;
    kept = 0;
    uint64_t at = headerLength_;
    for (uint32_t n = 1; n <= count_; ++n) {
        if (!read(n, record.data(), error)) return false;
        if (record[0] == kDeletedMark) continue;
        if (rewriteMemo) {
            for (const FieldLayout& field : fields_) {
                if (!isMemoField(field)) continue;
                // Each memo keeps its type (text, or picture and binary data).
                bool valid = true;
                uint32_t block = memoPointer(field, record.data(), valid), type = kFptTextType;
                if (!valid) {
                    error = path_ + ": record " + std::to_string(n) + " field " + field.name +
                            " holds no valid memo pointer";
                    return false;
                }
                if (block != 0 && !memo_.read(block, text, error, &type)) return false;
                if (block == 0) text.clear();
                block = 0;
                if (!text.empty() && !memoOut.write(text, type, block, error)) return false;
                setMemoPointer(field, record.data(), block);
            }
        }
        chunk.insert(chunk.end(), record.begin(), record.end());
        ++kept;
        if (chunk.size() >= kAppendBuffer) {
            if (!out.writeAt(at, chunk.data(), chunk.size(), error)) return false;
            at += chunk.size();
            chunk.clear();
        }
    }
    chunk.push_back(kEndOfFile);
    put32(header.data() + kRecordCount, kept);
    return out.writeAt(at, chunk.data(), chunk.size(), error) &&
           out.writeAt(0, header.data(), header.size(), error) && out.sync(error) &&
           (!rewriteMemo || memoOut.sync(error));
}

bool Table::pack(std::string& error) {
    if (const std::string& reason = readOnlyReason(); !reason.empty()) {
        error = "cannot pack " + path_ + ": " + reason;
        return false;
    }
    if (!flush(error)) return false;
    std::vector<Replacement> replacements{{path_ + kNewSuffix, path_}};
    const bool rewriteMemo = memo_.isOpen() && memo_.kind() == MemoFile::Kind::Fpt;
    if (rewriteMemo) replacements.push_back({memoPath_ + kNewSuffix, memoPath_});
    uint32_t kept = 0;
    // The new data file goes last: open looks for the others only while it exists.
    auto discard = [&replacements] {
        for (auto r = replacements.rbegin(); r != replacements.rend(); ++r) removeFile(r->fresh);
    };
    if (!writePacked(replacements[0].fresh, rewriteMemo ? replacements[1].fresh : "", kept,
                     error)) {
        discard();
        return false;
    }
    if (index_) {
        const std::string fresh = indexPath_ + kNewSuffix;
        replacements.push_back({fresh, indexPath_});
        if (!copyFile(indexPath_, fresh, error)) {
            discard();
            return false;
        }
        // The packed records, read back from the new file, feed the new index.
        std::unique_ptr<Table> packed(new Table());
        packed->path_ = replacements[0].fresh;
        packed->header_.assign(headerLength_, 0);
        std::unique_ptr<CompoundIndex> index =
            CompoundIndex::open(fresh, fields_, recordLength_, error);
        const bool rebuilt =
            index && packed->file_.open(packed->path_, false, error) &&
            packed->file_.readAt(0, packed->header_.data(), headerLength_, error) &&
            packed->parseHeader(packed->header_.data(), headerLength_, error) &&
            index->rebuild(packed->recordSource(), error) && index->flush(error);
        index.reset();
        packed.reset();
        if (!rebuilt) {
            discard();
            return false;
        }
    }
    if (!commitPack(replacements, error)) {
        discard();
        return false;
    }
    const OpenOptions options = options_;
    const std::string path = path_;
    index_.reset();
    memo_.close();  // flushed above; the packed files replace them
    file_.close();
    return recoverInterruptedPack(path, error) && load(path, options, error);
}

// The marker is the commit point: once it exists under its own name, open finishes
// the renames. It is written whole under another name first, so a crash never
// leaves a marker that lists only some of the files.
bool Table::commitPack(const std::vector<Replacement>& replacements, std::string& error) {
    const std::string marker = path_ + kPackMarker;
    const std::string draft = marker + kNewSuffix;
    std::string lines;
    for (const Replacement& r : replacements)
        lines += baseName(r.fresh) + '\t' + baseName(r.target) + '\n';
    DataFile out;
    if (out.create(draft, error) && out.writeAt(0, lines.data(), lines.size(), error) &&
        out.sync(error) && out.close(error) && renameFile(draft, marker, error) &&
        syncFolder(marker, error))
        return true;
    out.close();
    // Without its name on disc the marker may yet come back after a crash: then open
    // finishes a pack whose files are all whole, which is as good.
    if (!fileExists(marker))
        removeFile(draft);
    else
        removeFile(marker);
    return false;
}

std::unique_ptr<Table> Table::create(const std::string& path, std::vector<FieldLayout> fields,
                                     const std::vector<TagDefinition>& tags, std::string& error) {
    if (fields.empty()) {
        error = "cannot create " + path + ": no fields";
        return nullptr;
    }
    bool memo = false;
    uint32_t offset = 1;
    std::set<std::string> names;
    for (FieldLayout& field : fields) {
        field.name = upper(trimRight(field.name)).substr(0, 10);
        field.type = static_cast<char>(std::toupper(static_cast<unsigned char>(field.type)));
        switch (field.type) {
            case 'D':
                field.length = 8, field.decimals = 0;
                break;
            case 'L':
                field.length = 1, field.decimals = 0;
                break;
            case 'M':
                field.length = 10, field.decimals = 0, memo = true;
                break;
            case 'C':
                field.decimals = 0;
                if (field.length < 1 || field.length > 65535) field.length = 0;
                break;
            case 'N':
            case 'F':
                if (field.length < 1 || field.length > 20 || field.decimals >= field.length)
                    field.length = 0;
                break;
            default:
                error = "cannot create " + path + ": field " + field.name + " has type " +
                        std::string(1, field.type) + ", which this engine does not create";
                return nullptr;
        }
        if (field.name.empty() || field.length == 0 || !names.insert(field.name).second) {
            error = "cannot create " + path + ": bad definition of field '" + field.name + "'";
            return nullptr;
        }
        field.offset = offset;
        offset += field.length;
    }
    if (offset > 65535) {
        error = "cannot create " + path + ": records longer than 65535 bytes";
        return nullptr;
    }
    const uint32_t headerLength = static_cast<uint32_t>(kDescriptorSize * fields.size() + 33);
    if (headerLength > 65535) {
        error = "cannot create " + path + ": too many fields";
        return nullptr;
    }
    std::vector<uint8_t> image(headerLength + 1, 0);
    image[kVersion] = memo ? kFoxProMemo : kDbase3;
    put16(image.data() + kHeaderLength, static_cast<uint16_t>(headerLength));
    put16(image.data() + kRecordLength, static_cast<uint16_t>(offset));
    image[kTableFlags] = tags.empty() ? 0 : kProductionIndex;
    image[kCodePage] = kCodePage437;
    for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t* d = image.data() + kHeaderSize + i * kDescriptorSize;
        const FieldLayout& field = fields[i];
        std::copy(field.name.begin(), field.name.end(), d + kFieldName);
        d[kFieldType] = static_cast<uint8_t>(field.type);
        put32(d + kFieldDisplacement, field.offset);
        d[kFieldWidth] = static_cast<uint8_t>(field.length & 0xFF);
        d[kFieldDecimals] =
            field.type == 'C' ? static_cast<uint8_t>(field.length >> 8) : field.decimals;
    }
    image[headerLength - 1] = kHeaderTerminator;
    image[headerLength] = kEndOfFile;

    if (!recoverInterruptedPack(path, error)) return nullptr;
    DataFile file;
    if (!file.create(path, error) || !file.writeAt(0, image.data(), image.size(), error))
        return nullptr;
    std::unique_ptr<Table> table(new Table());
    table->path_ = path;
    table->file_ = std::move(file);
    table->file_.setReadAhead(kReadAhead);
    table->header_.assign(image.begin(), image.end() - 1);
    if (!table->parseHeader(table->header_.data(), table->header_.size(), error)) return nullptr;
    table->changed_ = true;
    auto fail = [&]() -> std::unique_ptr<Table> {
        table->index_.reset();
        table->file_.close();
        removeFile(path);
        if (!table->memoPath_.empty()) removeFile(table->memoPath_);
        if (!table->indexPath_.empty()) removeFile(table->indexPath_);
        return nullptr;
    };
    if (memo) {
        table->memoPath_ = companionPath(path, "FPT");
        if (!table->memo_.create(table->memoPath_, kFptDefaultBlockSize, error)) return fail();
    }
    if (!tags.empty()) {
        table->indexPath_ = companionPath(path, indexExtension(path));
        table->index_ =
            CompoundIndex::create(table->indexPath_, table->fields_, offset, tags, error);
        if (!table->index_) return fail();
    }
    table->settleRefusal();
    // The date only: what the index holds is written when the table is closed.
    if (!table->writeHeaderCount(error)) return fail();
    return table;
}

namespace {

// The marker's lines, each "new name<TAB>name it replaces"; false when it cannot be read.
bool readPackMarker(const std::string& marker,
                    std::vector<std::pair<std::string, std::string>>& renames, std::string& error) {
    DataFile in;
    std::string text;
    if (!in.open(marker, false, error)) return false;
    text.resize(in.size());
    if (!in.readAt(0, text.data(), text.size(), error)) return false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            renames.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return true;
}

}  // namespace

bool recoverInterruptedPack(const std::string& tablePath, std::string& error) {
    const std::string marker = tablePath + kPackMarker;
    const std::string folder = folderOf(tablePath);
    if (fileExists(marker)) {
        // Every rename must be done before the marker goes: it alone knows them.
        std::vector<std::pair<std::string, std::string>> renames;
        bool ok = readPackMarker(marker, renames, error);
        for (const auto& [fresh, target] : renames) {
            if (!ok) break;
            if (fileExists(folder + fresh)) ok = renameFile(folder + fresh, folder + target, error);
        }
        if (ok) ok = syncFolder(tablePath, error);
        if (ok && !removeFile(marker)) {
            error = "cannot remove " + marker + ": " + std::strerror(errno);
            ok = false;
        }
        if (!ok) error = "cannot finish the interrupted pack of " + tablePath + ": " + error;
        return ok;
    }
    // No marker: a pack stopped before its commit point; its new files are waste.
    // The new data file is made first and removed last, so without it there are
    // none, and the folder need not be searched for the companions.
    if (fileExists(marker + kNewSuffix)) removeFile(marker + kNewSuffix);
    if (!fileExists(tablePath + kNewSuffix)) return true;
    for (const std::string& companion :
         {findCompanion(tablePath, memoExtension(tablePath, false)),
          findCompanion(tablePath, indexExtension(tablePath)), tablePath})
        if (!companion.empty() && fileExists(companion + kNewSuffix))
            removeFile(companion + kNewSuffix);
    return true;
}

}  // namespace platform::xbase
