#pragma once
// FoxPro compact compound index (CDX): one file, several tags, each a B-tree of
// keys computed from the table's records by the tag's key expression.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xbase {

// Where one field lies in a raw record. Byte 0 of a record is the deletion flag.
struct FieldLayout {
    std::string name;  // upper case as stored in the table
    char type = 'C';   // C N F D L M I B Y T ...
    uint32_t offset = 0;
    uint32_t length = 0;
    uint8_t decimals = 0;
};

struct TagDefinition {
    std::string name;           // at most 10 characters, upper case
    std::string keyExpression;  // as written by the creator
    std::string forExpression;  // empty when the tag has no filter
    bool unique = false;
    bool descending = false;
};

// Visits one entry of a tag in tag order; return false to stop.
using KeyVisitor = std::function<bool(std::string_view key, uint32_t recordNumber)>;
// Hands out records 1..n in record order; returns false after the last one.
using RecordSource = std::function<bool(uint32_t& recordNumber, const uint8_t*& record)>;

class CompoundIndex {
  public:
    ~CompoundIndex();
    CompoundIndex(const CompoundIndex&) = delete;
    CompoundIndex& operator=(const CompoundIndex&) = delete;

    // Replaces any file at hostPath with an index holding the given, empty tags.
    static std::unique_ptr<CompoundIndex> create(const std::string& hostPath,
                                                 const std::vector<FieldLayout>& fields,
                                                 uint32_t recordLength,
                                                 const std::vector<TagDefinition>& tags,
                                                 std::string& error);
    // Opens an existing index. Null with `error` set when the file cannot be read or
    // its structure is corrupt. A tag whose expression cannot be evaluated or whose
    // collation is not machine order still opens; see readOnlyReason().
    static std::unique_ptr<CompoundIndex> open(const std::string& hostPath,
                                               const std::vector<FieldLayout>& fields,
                                               uint32_t recordLength, std::string& error);

    std::vector<TagDefinition> tags() const;
    // Empty when every tag can be kept current; otherwise why writes must be refused,
    // naming each tag: a collation other than machine order, an expression this
    // evaluator lacks, keys on nullable fields, or damage found when reading (keys
    // out of order, broken links, a record listed twice). insert/update then fail;
    // rebuild repairs damage but not the other reasons.
    std::string readOnlyReason() const;

    // Maintenance. Each returns false with `error` set and leaves the index unchanged
    // in memory and on disk when it cannot do its work. Changes stay in memory until
    // flush. Call update also when only the deletion flag changed (FOR DELETED()
    // tags). A candidate tag refuses a duplicate key.
    bool insert(const uint8_t* record, uint32_t recordNumber, std::string& error);
    // Whether insert may refuse a record (a candidate tag); if not, appends can be
    // indexed later, in batches.
    bool refusesDuplicates() const;
    // insert for `count` records `recordLength` apart, numbered from firstNumber.
    bool insertBatch(const uint8_t* records, uint32_t recordLength, uint32_t firstNumber,
                     uint32_t count, std::string& error);
    bool update(const uint8_t* before, const uint8_t* after, uint32_t recordNumber,
                std::string& error);
    bool rebuild(const RecordSource& records, std::string& error);
    // Writes pending changes; the file on disk is complete and valid afterwards. The
    // whole file is rewritten beside the old one and renamed over it: call it when a
    // batch of changes is done (close, after pack), not after every record.
    bool flush(std::string& error);

    // Reads one tag in tag order: bytewise keys, then record numbers; descending
    // tags backwards; UNIQUE tags the first record of each key only.
    bool scan(std::string_view tag, const KeyVisitor& visit, std::string& error) const;
    // Verifies the index against the table: every non-filtered record's key present
    // once per tag, keys in order, node links consistent. Problems go to `problems`.
    bool check(const RecordSource& records, std::vector<std::string>& problems) const;

  private:
    struct Impl;
    explicit CompoundIndex(std::unique_ptr<Impl> impl);
    static std::unique_ptr<Impl> newImpl(const std::string& hostPath,
                                         const std::vector<FieldLayout>& fields,
                                         uint32_t recordLength, std::string& error);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::xbase
