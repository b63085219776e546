#pragma once
// One tag's entries in memory, kept sorted by (key, record number). Entries are
// fixed-size byte strings: the key followed by the record number big-endian, so a
// plain memcmp gives index order. They live in chunks of a few kilobytes, which
// keeps a single insert O(log n) plus one short memmove and the memory close to
// the packed size (16 bytes per entry for a 12-byte key).
//
// Inserts are first collected unsorted; the first lookup or walk sorts the batch
// and merges it in one linear pass, so appending n records and then writing the
// index costs one O(n log n) sort instead of n tree insertions.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::xbase::cdx {

class KeyStore {
  public:
    explicit KeyStore(uint32_t keyLength);
    KeyStore(KeyStore&&) noexcept = default;
    KeyStore& operator=(KeyStore&&) noexcept = default;

    uint32_t keyLength() const { return keyLength_; }
    uint32_t entrySize() const { return entrySize_; }
    size_t size() const { return size_ + pending_.size() / entrySize_; }
    // At least the highest record number stored (not lowered by erase).
    uint32_t maxRecord() const { return maxRecord_; }

    void makeEntry(std::string_view key, uint32_t recordNumber, uint8_t* out) const;
    static uint32_t recordOf(const uint8_t* entry, uint32_t keyLength);

    void insert(const uint8_t* entry);
    // Removes one entry equal to `entry`; false when there is none.
    bool erase(const uint8_t* entry);
    bool contains(const uint8_t* entry) const;
    // Lowest record number stored under `key`; false when the key is absent.
    bool findKey(std::string_view key, uint32_t& recordNumber) const {
        return findKeyFrom(key, 0, recordNumber);
    }
    // Lowest record number >= `from` stored under `key`.
    bool findKeyFrom(std::string_view key, uint32_t from, uint32_t& recordNumber) const;
    void clear();

    // Visits entries in order (or reverse order); the visitor returns false to stop.
    bool forEach(const std::function<bool(const uint8_t* entry)>& visit,
                 bool backward = false) const;

  private:
    struct Chunk {
        uint32_t count = 0;
        std::unique_ptr<uint8_t[]> data;
    };
    const uint8_t* last(const Chunk& c) const { return c.data.get() + (c.count - 1) * entrySize_; }
    size_t chunkFor(const uint8_t* entry) const;
    uint32_t lowerBound(const Chunk& c, const uint8_t* entry, size_t length) const;
    uint32_t upperBound(const Chunk& c, const uint8_t* entry) const;
    Chunk newChunk() const;
    void place(const uint8_t* entry) const;
    void settle() const;
    void mergePending() const;

    uint32_t keyLength_;
    uint32_t entrySize_;
    uint32_t capacity_;  // entries per chunk
    uint32_t maxRecord_ = 0;
    // Sorting in the pending batch does not change the contents, so lookups on a
    // const store may do it.
    mutable size_t size_ = 0;
    mutable std::vector<Chunk> chunks_;
    mutable std::vector<uint8_t> pending_;
};

}  // namespace platform::xbase::cdx
