#include "platform/xbase/cdx_key_store.h"

#include <algorithm>
#include <cstring>

namespace platform::xbase::cdx {

namespace {
constexpr uint32_t kChunkBytes = 4096;
}

KeyStore::KeyStore(uint32_t keyLength)
    : keyLength_(keyLength),
      entrySize_(keyLength + 4),
      capacity_(std::max<uint32_t>(8, kChunkBytes / (keyLength + 4))) {}

void KeyStore::makeEntry(std::string_view key, uint32_t recordNumber, uint8_t* out) const {
    size_t n = std::min<size_t>(key.size(), keyLength_);
    std::memcpy(out, key.data(), n);
    std::memset(out + n, 0, keyLength_ - n);
    for (int i = 0; i < 4; ++i)
        out[keyLength_ + i] = static_cast<uint8_t>(recordNumber >> (24 - 8 * i));
}

uint32_t KeyStore::recordOf(const uint8_t* entry, uint32_t keyLength) {
    const uint8_t* p = entry + keyLength;
    return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

KeyStore::Chunk KeyStore::newChunk() const {
    Chunk c;
    c.data.reset(new uint8_t[size_t{capacity_} * entrySize_]);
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
        if (std::memcmp(c.data.get() + size_t{mid} * entrySize_, entry, length) < 0)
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
        if (std::memcmp(c.data.get() + size_t{mid} * entrySize_, entry, entrySize_) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void KeyStore::insert(const uint8_t* entry) {
    pending_.insert(pending_.end(), entry, entry + entrySize_);
    maxRecord_ = std::max(maxRecord_, recordOf(entry, keyLength_));
}

void KeyStore::settle() const {
    if (pending_.empty()) return;
    const size_t batch = pending_.size() / entrySize_;
    if (batch * 32 < size_) {
        // A few entries into a large store: placing each is cheaper than a merge.
        for (size_t i = 0; i < batch; ++i) place(pending_.data() + i * entrySize_);
        pending_.clear();
        return;
    }
    mergePending();
}

void KeyStore::mergePending() const {
    const size_t batch = pending_.size() / entrySize_;
    const uint8_t* base = pending_.data();
    const uint32_t size = entrySize_;
    // Sort (first 8 bytes, position) pairs: most comparisons end on the prefix
    // without touching the scattered entries.
    struct Item {
        uint64_t prefix;
        uint32_t index;
    };
    const uint32_t prefixBytes = std::min<uint32_t>(8, size);
    std::vector<Item> items(batch);
    for (uint32_t i = 0; i < batch; ++i) {
        uint64_t p = 0;
        const uint8_t* e = base + size_t{i} * size;
        for (uint32_t k = 0; k < 8; ++k) p = (p << 8) | (k < prefixBytes ? e[k] : 0);
        items[i] = {p, i};
    }
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return std::memcmp(base + size_t{a.index} * size + prefixBytes,
                           base + size_t{b.index} * size + prefixBytes, size - prefixBytes) < 0;
    });
    std::vector<uint32_t> order(batch);
    for (size_t i = 0; i < batch; ++i) order[i] = items[i].index;
    std::vector<Item>().swap(items);
    std::vector<Chunk> merged;
    auto put = [&](const uint8_t* e) {
        if (merged.empty() || merged.back().count == capacity_) merged.push_back(newChunk());
        Chunk& c = merged.back();
        std::memcpy(c.data.get() + size_t{c.count} * size, e, size);
        ++c.count;
    };
    size_t next = 0;
    for (const Chunk& c : chunks_) {
        for (uint32_t i = 0; i < c.count; ++i) {
            const uint8_t* e = c.data.get() + size_t{i} * size;
            while (next < batch && std::memcmp(base + size_t{order[next]} * size, e, size) < 0)
                put(base + size_t{order[next++]} * size);
            put(e);
        }
    }
    while (next < batch) put(base + size_t{order[next++]} * size);
    chunks_.swap(merged);
    size_ += batch;
    std::vector<uint8_t>().swap(pending_);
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
            std::memcpy(upper.data.get(), chunks_[ci].data.get() + size_t{half} * entrySize_,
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
    uint8_t* at = c.data.get() + size_t{pos} * entrySize_;
    std::memmove(at + entrySize_, at, size_t{c.count - pos} * entrySize_);
    std::memcpy(at, entry, entrySize_);
    ++c.count;
    ++size_;
}

bool KeyStore::erase(const uint8_t* entry) {
    settle();
    if (chunks_.empty()) return false;
    size_t ci = chunkFor(entry);
    Chunk& c = chunks_[ci];
    uint32_t pos = lowerBound(c, entry, entrySize_);
    if (pos == c.count ||
        std::memcmp(c.data.get() + size_t{pos} * entrySize_, entry, entrySize_) != 0)
        return false;
    uint8_t* at = c.data.get() + size_t{pos} * entrySize_;
    std::memmove(at, at + entrySize_, size_t{c.count - pos - 1} * entrySize_);
    --c.count;
    --size_;
    if (c.count == 0) chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(ci));
    return true;
}

bool KeyStore::contains(const uint8_t* entry) const {
    settle();
    if (chunks_.empty()) return false;
    const Chunk& c = chunks_[chunkFor(entry)];
    uint32_t pos = lowerBound(c, entry, entrySize_);
    return pos < c.count &&
           std::memcmp(c.data.get() + size_t{pos} * entrySize_, entry, entrySize_) == 0;
}

bool KeyStore::findKeyFrom(std::string_view key, uint32_t from, uint32_t& recordNumber) const {
    settle();
    if (chunks_.empty()) return false;
    std::vector<uint8_t> probe(entrySize_);
    makeEntry(key, from, probe.data());
    const Chunk& c = chunks_[chunkFor(probe.data())];
    uint32_t pos = lowerBound(c, probe.data(), entrySize_);
    if (pos == c.count) return false;
    const uint8_t* found = c.data.get() + size_t{pos} * entrySize_;
    if (std::memcmp(found, probe.data(), keyLength_) != 0) return false;
    recordNumber = recordOf(found, keyLength_);
    return true;
}

void KeyStore::clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    std::vector<uint8_t>().swap(pending_);
    size_ = 0;
    maxRecord_ = 0;
}

bool KeyStore::forEach(const std::function<bool(const uint8_t*)>& visit, bool backward) const {
    settle();
    if (!backward) {
        for (const Chunk& c : chunks_)
            for (uint32_t i = 0; i < c.count; ++i)
                if (!visit(c.data.get() + size_t{i} * entrySize_)) return false;
        return true;
    }
    for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it)
        for (uint32_t i = it->count; i-- > 0;)
            if (!visit(it->data.get() + size_t{i} * entrySize_)) return false;
    return true;
}

}  // namespace platform::xbase::cdx
