#pragma once
// One tag's entries in memory, kept sorted by (key, record number). Entries are
// fixed-size byte strings: the key followed by the record number big-endian, so a
// plain memcmp gives index order. They live in chunks of a few kilobytes, which
// keeps a single insert O(log n) plus one short memmove and the memory close to
// the packed size (16 bytes per entry for a 12-byte key).
//
// Inserts are first collected unsorted in blocks; the first lookup or walk sorts
// the batch (a byte-wise radix sort, as entries compare by memcmp) and merges it
// in one linear pass, so appending n records and then writing the index costs one
// sort instead of n tree insertions.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/byte_order.h"

namespace platform::xbase::cdx {

// Memory for a large array of entries, left uninitialised.
class LargeBuffer {
  public:
    LargeBuffer() = default;
    explicit LargeBuffer(size_t bytes);
    uint8_t* get() const { return data_.get(); }
    explicit operator bool() const { return data_ != nullptr; }

  private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Free> data_;
};

class KeyStore {
  public:
    explicit KeyStore(uint32_t keyLength);
    // A moved-from store is empty (its block cursor must not follow the blocks).
    KeyStore(KeyStore&& other) noexcept;
    KeyStore& operator=(KeyStore&& other) noexcept;

    uint32_t keyLength() const { return keyLength_; }
    uint32_t entrySize() const { return entrySize_; }
    size_t size() const { return size_ + pendingCount_; }
    // At least the highest record number stored (not lowered by erase).
    uint32_t maxRecord() const { return maxRecord_; }

    void makeEntry(std::string_view key, uint32_t recordNumber, uint8_t* out) const;
    static uint32_t recordOf(const uint8_t* entry, uint32_t keyLength) {
        return byte_order::get32be(entry + keyLength);
    }

    void insert(const uint8_t* entry);
    // Adds an entry for `recordNumber` and returns where its keyLength key bytes go;
    // the caller writes them before the store is used again.
    uint8_t* insertSlot(uint32_t recordNumber) {
        if (staged_) commitStaged();
        uint8_t* entry = stage_.data();
        byte_order::put32be(entry + keyLength_, recordNumber);
        if (recordNumber > maxRecord_) maxRecord_ = recordNumber;
        staged_ = true;
        ++pendingCount_;
        return entry;
    }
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
    // Visits entries in order a run of consecutive entries at a time, for bulk work:
    // visit(const uint8_t* first, uint32_t count).
    template <class Visit>
    void forEachRun(Visit&& visit) const {
        placePending();
        for (const Chunk& c : chunks_) visit(c.data, c.count);
    }

  private:
    // Room for capacity_ entries: its own, or a stretch of a slab.
    struct Chunk {
        uint32_t count = 0;
        uint8_t* data = nullptr;
        std::unique_ptr<uint8_t[]> own;
    };
    const uint8_t* last(const Chunk& c) const { return c.data + (c.count - 1) * entrySize_; }
    size_t chunkFor(const uint8_t* entry) const;
    uint32_t lowerBound(const Chunk& c, const uint8_t* entry, size_t length) const;
    uint32_t upperBound(const Chunk& c, const uint8_t* entry) const;
    Chunk newChunk() const;
    void place(const uint8_t* entry) const;
    void placePending() const;
    // Sorts the pending batch into the store: adopted whole by an empty store,
    // merged with a filled one.
    void mergePending() const;
    void adoptSortedBuckets() const;
    void mergeSortedBatch() const;
    class ChunkFiller;
    void sortBuckets() const;
    void commitStaged() const;
    void dropPending() const;
    template <class Visit>
    void forEachPending(Visit&& visit) const {
        if (staged_) commitStaged();
        for (const Bucket& bucket : buckets_)
            for (size_t i = 0; i < bucket.count; ++i) visit(bucket.data.get() + i * entrySize_);
    }

    uint32_t keyLength_ = 0;
    uint32_t entrySize_ = 0;
    uint32_t capacity_ = 0;  // entries per chunk
    uint32_t maxRecord_ = 0;
    // Sorting in the pending batch does not change the contents, so lookups on a
    // const store may do it.
    mutable size_t size_ = 0;
    mutable std::vector<Chunk> chunks_;
    // A batch sorted into an empty store stays where it was sorted, cut into chunks.
    mutable std::vector<LargeBuffer> slabs_;
    // New entries, unsorted, kept apart by their first byte as they come (the first
    // step of the sort); each bucket holds whole chunks, so that it can become a slab.
    struct Bucket {
        LargeBuffer data;
        size_t count = 0;
        size_t capacity = 0;
    };
    mutable std::vector<Bucket> buckets_;  // 256 once an entry has come
    // The entry insertSlot handed out, put in its bucket when the next use comes.
    mutable std::vector<uint8_t> stage_;
    mutable bool staged_ = false;
    mutable size_t pendingCount_ = 0;  // staged and in buckets
};

// Sorts n entries of `size` bytes each in place into memcmp order, taking only
// bytes from `depth` on into account (all entries share the ones before it).
// `scratch` holds at least n entries.
void sortEntries(uint8_t* base, size_t n, uint32_t size, uint32_t depth, uint8_t* scratch);

}  // namespace platform::xbase::cdx
