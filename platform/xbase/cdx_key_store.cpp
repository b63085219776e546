#include "platform/xbase/cdx_key_store.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace platform::xbase::cdx {

namespace {
constexpr uint32_t kChunkBytes = 4096;
// Groups this small are sorted by insertion.
constexpr size_t kInsertionLimit = 12;
// Batches from this size on are sorted by two threads.
constexpr size_t kParallelSortLimit = 1 << 16;

// Copies one entry. Entries of 8 to 32 bytes (most keys) move as two overlapping
// fixed-size words instead of through a memcpy call.
inline void copyEntry(uint8_t* to, const uint8_t* from, uint32_t size) {
    struct Word16 {
        uint64_t a, b;
    };
    if (size >= 8 && size <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size > 16 && size <= 32) {
        Word16 head, tail;
        std::memcpy(&head, from, 16);
        std::memcpy(&tail, from + size - 16, 16);
        std::memcpy(to, &head, 16);
        std::memcpy(to + size - 16, &tail, 16);
    } else {
        std::memcpy(to, from, size);
    }
}

// Eight bytes as a number that compares as they do under memcmp.
inline uint64_t bigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// memcmp(a, b, length) > 0 on short spans, eight bytes at a time.
inline bool after(const uint8_t* a, const uint8_t* b, uint32_t length) {
    for (; length >= 8; a += 8, b += 8, length -= 8) {
        const uint64_t x = bigEndian64(a), y = bigEndian64(b);
        if (x != y) return x > y;
    }
    for (; length > 0; ++a, ++b, --length)
        if (*a != *b) return *a > *b;
    return false;
}

void insertionSort(uint8_t* base, size_t n, uint32_t size, uint32_t depth, uint8_t* hold) {
    for (size_t i = 1; i < n; ++i) {
        uint8_t* e = base + i * size;
        if (!after(e - size + depth, e + depth, size - depth)) continue;
        copyEntry(hold, e, size);
        size_t j = i;
        do {
            copyEntry(base + j * size, base + (j - 1) * size, size);
            --j;
        } while (j > 0 && after(base + (j - 1) * size + depth, hold + depth, size - depth));
        copyEntry(base + j * size, hold, size);
    }
}

// Bytes from `depth` on that all n entries share.
uint32_t sharedBytes(const uint8_t* base, size_t n, uint32_t size, uint32_t depth) {
    uint32_t shared = size - depth;
    const uint8_t* first = base + depth;
    for (size_t i = 1; i < n && shared > 0; ++i) {
        const uint8_t* e = base + i * size + depth;
        if (std::memcmp(first, e, shared) == 0) continue;
        uint32_t k = 0;
        while (first[k] == e[k]) ++k;
        shared = k;
    }
    return shared;
}

}  // namespace

LargeBuffer::LargeBuffer(size_t bytes) {
    // Plain pages: asking for huge ones made the kernel compact memory on the spot,
    // which cost more, and far less predictably, than the page faults it saved.
    void* p = std::malloc(std::max<size_t>(bytes, 1));
    if (!p) throw std::bad_alloc();
    data_.reset(static_cast<uint8_t*>(p));
}

void LargeBuffer::Free::operator()(uint8_t* p) const {
    std::free(p);
}

KeyStore::KeyStore(uint32_t keyLength)
    : keyLength_(keyLength),
      entrySize_(keyLength + 4),
      capacity_(std::max<uint32_t>(8, kChunkBytes / (keyLength + 4))),
      stage_(keyLength + 4) {}

KeyStore::KeyStore(KeyStore&& other) noexcept {
    *this = std::move(other);
}

KeyStore& KeyStore::operator=(KeyStore&& other) noexcept {
    if (this == &other) return *this;
    keyLength_ = other.keyLength_;
    entrySize_ = other.entrySize_;
    capacity_ = other.capacity_;
    maxRecord_ = std::exchange(other.maxRecord_, 0);
    size_ = std::exchange(other.size_, 0);
    chunks_ = std::exchange(other.chunks_, {});
    slabs_ = std::exchange(other.slabs_, {});
    buckets_ = std::exchange(other.buckets_, {});
    stage_ = other.stage_;
    staged_ = std::exchange(other.staged_, false);
    pendingCount_ = std::exchange(other.pendingCount_, 0);
    return *this;
}

void KeyStore::makeEntry(std::string_view key, uint32_t recordNumber, uint8_t* out) const {
    size_t n = std::min<size_t>(key.size(), keyLength_);
    std::memcpy(out, key.data(), n);
    std::memset(out + n, 0, keyLength_ - n);
    for (int i = 0; i < 4; ++i)
        out[keyLength_ + i] = static_cast<uint8_t>(recordNumber >> (24 - 8 * i));
}

KeyStore::Chunk KeyStore::newChunk() const {
    Chunk c;
    c.own.reset(new uint8_t[size_t{capacity_} * entrySize_]);
    c.data = c.own.get();
    return c;
}

// First chunk whose last entry is >= entry, or the last chunk.
size_t KeyStore::chunkFor(const uint8_t* entry) const {
    size_t lo = 0, hi = chunks_.size() - 1;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (std::memcmp(last(chunks_[mid]), entry, entrySize_) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

uint32_t KeyStore::lowerBound(const Chunk& c, const uint8_t* entry, size_t length) const {
    uint32_t lo = 0, hi = c.count;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (std::memcmp(c.data + size_t{mid} * entrySize_, entry, length) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

uint32_t KeyStore::upperBound(const Chunk& c, const uint8_t* entry) const {
    uint32_t lo = 0, hi = c.count;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (std::memcmp(c.data + size_t{mid} * entrySize_, entry, entrySize_) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void KeyStore::insert(const uint8_t* entry) {
    std::memcpy(insertSlot(recordOf(entry, keyLength_)), entry, keyLength_);
}

void KeyStore::commitStaged() const {
    staged_ = false;
    if (buckets_.empty()) buckets_.resize(256);
    Bucket& bucket = buckets_[stage_[0]];
    if (bucket.count == bucket.capacity) {
        // Doubled, in whole chunks.
        const size_t capacity = std::max<size_t>(capacity_, 2 * bucket.capacity);
        LargeBuffer grown(capacity * entrySize_);
        if (bucket.count > 0)
            std::memcpy(grown.get(), bucket.data.get(), bucket.count * entrySize_);
        bucket.data = std::move(grown);
        bucket.capacity = capacity;
    }
    copyEntry(bucket.data.get() + bucket.count * entrySize_, stage_.data(), entrySize_);
    ++bucket.count;
}

void KeyStore::dropPending() const {
    std::vector<Bucket>().swap(buckets_);
    staged_ = false;
    pendingCount_ = 0;
}

void KeyStore::placePending() const {
    if (pendingCount_ == 0) return;
    if (pendingCount_ * 32 < size_) {
        // A few entries into a large store: placing each is cheaper than a merge.
        forEachPending([this](const uint8_t* e) { place(e); });
        dropPending();
        return;
    }
    mergePending();
}

// Most-significant-byte radix sort. Each level distributes a group through
// `scratch` and copies it back; the groups soon fit in cache. Runs of bytes every
// entry of a group shares are skipped in one pass.
void sortEntries(uint8_t* base, size_t n, uint32_t size, uint32_t depth, uint8_t* scratch) {
    struct Group {
        uint8_t* base;
        size_t n;
        uint32_t depth;
    };
    std::vector<Group> groups{{base, n, depth}};
    std::vector<uint8_t> hold(size);
    // Counts stay zero between groups; only the span of byte values a group uses
    // is walked and cleared, which keeps small groups cheap.
    size_t count[256] = {}, next[256];
    while (!groups.empty()) {
        Group g = groups.back();
        groups.pop_back();
        if (g.n <= kInsertionLimit) {
            insertionSort(g.base, g.n, size, g.depth, hold.data());
            continue;
        }
        uint32_t d = g.depth;
        int low = 255, high = 0;
        while (d < size) {
            low = 255, high = 0;
            for (const uint8_t* e = g.base + d; e != g.base + d + g.n * size; e += size) {
                ++count[*e];
                low = std::min<int>(low, *e);
                high = std::max<int>(high, *e);
            }
            if (low != high) break;
            count[low] = 0;
            d += sharedBytes(g.base, g.n, size, d);
        }
        if (d >= size) continue;  // all equal
        size_t at = 0;
        for (int b = low; b <= high; ++b) {
            next[b] = at;
            at += count[b];
        }
        for (const uint8_t* e = g.base; e != g.base + g.n * size; e += size)
            copyEntry(scratch + next[e[d]]++ * size, e, size);
        std::memcpy(g.base, scratch, g.n * size);
        for (int b = low; b <= high; ++b) {
            if (count[b] > 1)
                groups.push_back({g.base + (next[b] - count[b]) * size, count[b], d + 1});
            count[b] = 0;
        }
    }
}

namespace {

// Whether n entries are already in memcmp order (a batch that came in key order);
// stops at the first one out of place.
bool inOrder(const uint8_t* base, size_t n, uint32_t size) {
    for (size_t i = 1; i < n; ++i)
        if (after(base + (i - 1) * size, base + i * size, size)) return false;
    return true;
}

}  // namespace

// Sorts each bucket in place from its second byte on; a large batch's buckets are
// shared with a second thread, cut where half the entries lie on each side.
void KeyStore::sortBuckets() const {
    const uint32_t size = entrySize_;
    auto sortRange = [this, size](size_t from, size_t to, uint8_t* scratch) {
        for (size_t b = from; b < to; ++b) {
            const Bucket& bucket = buckets_[b];
            if (bucket.count > 1 && !inOrder(bucket.data.get(), bucket.count, size))
                sortEntries(bucket.data.get(), bucket.count, size, 1, scratch);
        }
    };
    auto largest = [this](size_t from, size_t to) {
        size_t most = 0;
        for (size_t b = from; b < to; ++b) most = std::max(most, buckets_[b].count);
        return most;
    };
    const size_t buckets = buckets_.size();
    size_t cut = 0;
    for (size_t below = 0; cut < buckets && 2 * below < pendingCount_; ++cut)
        below += buckets_[cut].count;
    if (pendingCount_ >= kParallelSortLimit && cut > 0 && cut < buckets) {
        LargeBuffer low(largest(0, cut) * size);
        LargeBuffer high(largest(cut, buckets) * size);
        std::thread helper;
        try {
            helper = std::thread(sortRange, cut, buckets, high.get());
        } catch (const std::system_error&) {
            sortRange(cut, buckets, high.get());  // no thread to be had
        }
        sortRange(0, cut, low.get());
        if (helper.joinable()) helper.join();
        return;
    }
    LargeBuffer scratch(largest(0, buckets) * size);
    sortRange(0, buckets, scratch.get());
}

void KeyStore::mergePending() const {
    if (staged_) commitStaged();
    sortBuckets();
    if (chunks_.empty())
        adoptSortedBuckets();
    else
        mergeSortedBatch();
}

void KeyStore::adoptSortedBuckets() const {
    // Into an empty store the sorted buckets become the store, cut into chunks.
    const size_t batch = pendingCount_;
    slabs_.clear();
    for (Bucket& bucket : buckets_) {
        if (bucket.count == 0) continue;
        for (size_t at = 0; at < bucket.count; at += capacity_) {
            Chunk c;
            c.data = bucket.data.get() + at * entrySize_;
            c.count = static_cast<uint32_t>(std::min<size_t>(capacity_, bucket.count - at));
            chunks_.push_back(std::move(c));
        }
        slabs_.push_back(std::move(bucket.data));
    }
    dropPending();
    size_ = batch;
}

// Fills fresh chunks in order, an entry or a run of entries at a time.
class KeyStore::ChunkFiller {
  public:
    ChunkFiller(const KeyStore& store, std::vector<Chunk>& out) : store_(store), out_(out) {}
    void put(const uint8_t* entry) { putRun(entry, 1); }
    // Returns how many of `count` entries went into the current chunk.
    uint32_t putRun(const uint8_t* first, size_t count) {
        if (room_ == 0) {
            out_.push_back(store_.newChunk());
            to_ = out_.back().data;
            room_ = store_.capacity_;
        }
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(room_, count));
        const size_t bytes = size_t{n} * store_.entrySize_;
        std::memcpy(to_, first, bytes);
        to_ += bytes;
        room_ -= n;
        out_.back().count += n;
        return n;
    }

  private:
    const KeyStore& store_;
    std::vector<Chunk>& out_;
    uint8_t* to_ = nullptr;
    uint32_t room_ = 0;
};

void KeyStore::mergeSortedBatch() const {
    // Into a filled store: the batch, gathered in order, is merged with it.
    const size_t batch = pendingCount_;
    const uint32_t size = entrySize_;
    LargeBuffer sorted(batch * size);
    uint8_t* const base = sorted.get();
    size_t gathered = 0;
    for (const Bucket& bucket : buckets_) {
        if (bucket.count > 0)
            std::memcpy(base + gathered * size, bucket.data.get(), bucket.count * size);
        gathered += bucket.count;
    }
    dropPending();

    std::vector<Chunk> merged;
    merged.reserve((size_ + batch) / capacity_ + 2);
    ChunkFiller out(*this, merged);
    size_t taken = 0;
    for (const Chunk& c : chunks_) {
        for (uint32_t i = 0; i < c.count; ++i) {
            const uint8_t* e = c.data + size_t{i} * size;
            while (taken < batch && std::memcmp(base + taken * size, e, size) < 0)
                out.put(base + size * taken++);
            out.put(e);
        }
    }
    // What is left goes in whole chunks.
    while (taken < batch) taken += out.putRun(base + taken * size, batch - taken);
    chunks_.swap(merged);
    slabs_.clear();  // every entry now lives in the merged chunks
    size_ += batch;
}

void KeyStore::place(const uint8_t* entry) const {
    if (chunks_.empty()) chunks_.push_back(newChunk());
    size_t ci = chunkFor(entry);
    uint32_t pos = upperBound(chunks_[ci], entry);
    if (chunks_[ci].count == capacity_) {
        if (ci + 1 == chunks_.size() && pos == capacity_) {
            // Appending in key order (the common bulk case): start a fresh chunk so
            // earlier chunks stay full.
            chunks_.push_back(newChunk());
            ci = chunks_.size() - 1;
            pos = 0;
        } else {
            Chunk upper = newChunk();
            uint32_t half = capacity_ / 2;
            upper.count = capacity_ - half;
            std::memcpy(upper.data, chunks_[ci].data + size_t{half} * entrySize_,
                        size_t{upper.count} * entrySize_);
            chunks_[ci].count = half;
            chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(ci) + 1, std::move(upper));
            if (pos > half) {
                ++ci;
                pos -= half;
            }
        }
    }
    Chunk& c = chunks_[ci];
    uint8_t* at = c.data + size_t{pos} * entrySize_;
    std::memmove(at + entrySize_, at, size_t{c.count - pos} * entrySize_);
    std::memcpy(at, entry, entrySize_);
    ++c.count;
    ++size_;
}

bool KeyStore::erase(const uint8_t* entry) {
    placePending();
    if (chunks_.empty()) return false;
    size_t ci = chunkFor(entry);
    Chunk& c = chunks_[ci];
    uint32_t pos = lowerBound(c, entry, entrySize_);
    if (pos == c.count || std::memcmp(c.data + size_t{pos} * entrySize_, entry, entrySize_) != 0)
        return false;
    uint8_t* at = c.data + size_t{pos} * entrySize_;
    std::memmove(at, at + entrySize_, size_t{c.count - pos - 1} * entrySize_);
    --c.count;
    --size_;
    if (c.count == 0) chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(ci));
    return true;
}

bool KeyStore::contains(const uint8_t* entry) const {
    placePending();
    if (chunks_.empty()) return false;
    const Chunk& c = chunks_[chunkFor(entry)];
    uint32_t pos = lowerBound(c, entry, entrySize_);
    return pos < c.count && std::memcmp(c.data + size_t{pos} * entrySize_, entry, entrySize_) == 0;
}

bool KeyStore::findKeyFrom(std::string_view key, uint32_t from, uint32_t& recordNumber) const {
    placePending();
    if (chunks_.empty()) return false;
    std::vector<uint8_t> probe(entrySize_);
    makeEntry(key, from, probe.data());
    const Chunk& c = chunks_[chunkFor(probe.data())];
    uint32_t pos = lowerBound(c, probe.data(), entrySize_);
    if (pos == c.count) return false;
    const uint8_t* found = c.data + size_t{pos} * entrySize_;
    if (std::memcmp(found, probe.data(), keyLength_) != 0) return false;
    recordNumber = recordOf(found, keyLength_);
    return true;
}

void KeyStore::clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    slabs_.clear();
    dropPending();
    size_ = 0;
    maxRecord_ = 0;
}

bool KeyStore::forEach(const std::function<bool(const uint8_t*)>& visit, bool backward) const {
    placePending();
    if (!backward) {
        for (const Chunk& c : chunks_)
            for (uint32_t i = 0; i < c.count; ++i)
                if (!visit(c.data + size_t{i} * entrySize_)) return false;
        return true;
    }
    for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it)
        for (uint32_t i = it->count; i-- > 0;)
            if (!visit(it->data + size_t{i} * entrySize_)) return false;
    return true;
}

}  // namespace platform::xbase::cdx
