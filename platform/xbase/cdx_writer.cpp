#include "platform/xbase/cdx_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/data_file.h"
#include "platform/xbase/file_system.h"

namespace platform::xbase::cdx {

namespace {

// Appends pages to the temporary file through a large buffer.
class PageOut {
  public:
    explicit PageOut(int fd) : files_(fileSystem()), fd_(fd) { buffer_.reserve(kBufferSize); }
    uint32_t offset() const { return static_cast<uint32_t>(offset_); }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    void write(const uint8_t* data, size_t size) {
        offset_ += size;
        if (size >= kBufferSize) {  // a whole leaf level: no copy through the buffer
            drain();
            put(data, size);
            return;
        }
        buffer_.insert(buffer_.end(), data, data + size);
        if (buffer_.size() >= kBufferSize) drain();
    }
    bool finish() {
        drain();
        return !failed();
    }

  private:
    static constexpr size_t kBufferSize = 1 << 20;
    void drain() {
        put(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    void put(const uint8_t* data, size_t size) {
        if (!error_.empty() || size == 0) return;
        if (!writeFully(files_, fd_, data, size, static_cast<off_t>(written_)))
            error_ = std::strerror(errno);
        written_ += size;
    }
    FileSystem& files_;
    int fd_;
    uint64_t offset_ = 0;   // bytes handed to write()
    uint64_t written_ = 0;  // bytes sent to the file
    std::vector<uint8_t> buffer_;
    std::string error_;
};

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// How many of the first `limit` bytes a and b share, compared a word at a time.
uint32_t sharedPrefix(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; k + 8 <= limit; k += 8)
            if (const uint64_t x = load64(a + k) ^ load64(b + k); x != 0)
                return k + static_cast<uint32_t>(std::countr_zero(x)) / 8;
    }
    while (k < limit && a[k] == b[k]) ++k;
    return k;
}

// How many bytes at the end of the key equal `pad`.
uint32_t trailingPad(const uint8_t* key, uint32_t length, uint8_t pad) {
    uint32_t t = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pads = 0x0101010101010101ull * pad;
        for (; t + 8 <= length; t += 8)
            if (const uint64_t x = load64(key + length - t - 8) ^ pads; x != 0)
                return t + static_cast<uint32_t>(std::countl_zero(x)) / 8;
    }
    while (t < length && key[length - 1 - t] == pad) ++t;
    return t;
}

// The low `bytes` bytes of v, little-endian.
void putLittle(uint8_t* out, uint64_t v, uint32_t bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        switch (bytes) {  // fixed sizes compile to plain stores
            case 3:
                std::memcpy(out, &v, 3);
                return;
            case 4:
                std::memcpy(out, &v, 4);
                return;
            case 5:
                std::memcpy(out, &v, 5);
                return;
            case 6:
                std::memcpy(out, &v, 6);
                return;
        }
    }
    for (uint32_t b = 0; b < bytes; ++b, v >>= 8) out[b] = static_cast<uint8_t>(v);
}

// A tree's leaf level, packed in memory once: the pages without their node header
// links, and the last entry (key + big-endian record number) of each.
// Trees with this many keys are packed by two threads.
constexpr size_t kParallelPackLimit = 1 << 16;

struct Leaves {
    LargeBuffer pages;
    size_t room = 0;  // pages the buffer holds
    std::vector<uint8_t> lasts;
    uint32_t count = 0;
};

// A stretch of sorted entries.
struct Run {
    const uint8_t* first;
    uint32_t count;
};

// Writes entries, in order, into leaves as full as they go (FoxPro-built trees are
// packed the same way).
class LeafPacker {
  public:
    // `before`, when given, is the entry just before the first one added (written into
    // an earlier leaf), so that a UNIQUE tag does not repeat its key.
    LeafPacker(size_t entries, uint32_t kl, uint8_t pad, bool unique, const LeafLayout& layout,
               const uint8_t* before, Leaves& out)
        : kl_(kl),
          entrySize_(kl + 4),
          pad_(pad),
          unique_(unique),
          layout_(layout),
          before_(before),
          prev_(before),
          out_(out) {
        // Every entry takes at most n + kl bytes, so this many pages always suffice.
        const uint32_t n = layout.entryBytes;
        const size_t bound = entries * (n + kl) / (leaf::kArea - n - kl) + 1;
        out.room = bound;
        out.pages = LargeBuffer(out.room * kPageSize);
        out.lasts.clear();
        out.lasts.reserve(bound * entrySize_);
        out.count = 0;
        start();
    }

    void add(const uint8_t* e) {
        if (unique_ && prev_ && std::memcmp(prev_, e, kl_) == 0) return;
        const uint32_t n = layout_.entryBytes;
        const uint32_t trail = trailingPad(e, kl_, pad_);
        // Shared bytes come only from what the previous entry stored, never from
        // its trimmed padding (FoxPro does the same; Perl XBase relies on it).
        const uint32_t shareable = std::min(kl_ - trail, kl_ - prevTrail_);
        uint32_t dup = count_ > 0 ? sharedPrefix(prev_, e, shareable) : 0;
        if ((count_ + 1) * n + (kPageSize - pos_) + (kl_ - dup - trail) > leaf::kArea) {
            finish();
            start();
            dup = 0;
        }
        const uint32_t stored = kl_ - dup - trail;
        uint64_t v = uint64_t{KeyStore::recordOf(e, kl_)} | (uint64_t{dup} << layout_.recordBits) |
                     (uint64_t{trail} << (layout_.recordBits + layout_.dupBits));
        putLittle(page_ + leaf::kEntries + count_ * n, v, n);
        pos_ -= stored;
        std::memcpy(page_ + pos_, e + dup, stored);
        prevTrail_ = trail;
        prev_ = e;
        ++count_;
    }

    // Writes the last leaf; an empty tree is one empty leaf.
    void close() {
        if (count_ > 0 || (!prev_ && !before_)) finish();
    }

  private:
    void start() {
        if (out_.count == out_.room) {  // not reached: the bound holds
            LargeBuffer more(2 * out_.room * kPageSize);
            std::memcpy(more.get(), out_.pages.get(), out_.room * kPageSize);
            out_.pages = std::move(more);
            out_.room *= 2;
        }
        page_ = out_.pages.get() + size_t{out_.count} * kPageSize;
        std::memset(page_, 0, kPageSize);
        count_ = 0;
        pos_ = kPageSize;
    }

    void finish() {
        put16(page_ + node::kCount, count_);
        put16(page_ + leaf::kFree, leaf::kArea - count_ * layout_.entryBytes - (kPageSize - pos_));
        put32(page_ + leaf::kRecordMask, layout_.recordMask);
        page_[leaf::kDupMask] = layout_.dupMask;
        page_[leaf::kTrailMask] = layout_.trailMask;
        page_[leaf::kRecordBits] = layout_.recordBits;
        page_[leaf::kDupBits] = layout_.dupBits;
        page_[leaf::kTrailBits] = layout_.trailBits;
        page_[leaf::kEntryBytes] = layout_.entryBytes;
        if (prev_)
            out_.lasts.insert(out_.lasts.end(), prev_, prev_ + entrySize_);
        else
            out_.lasts.resize(out_.lasts.size() + entrySize_);
        ++out_.count;
    }

    const uint32_t kl_, entrySize_;
    const uint8_t pad_;
    const bool unique_;
    const LeafLayout& layout_;
    const uint8_t* const before_;
    const uint8_t* prev_;  // the entry written last
    Leaves& out_;
    uint8_t* page_ = nullptr;
    uint32_t count_ = 0, pos_ = kPageSize, prevTrail_ = 0;
};

// Packs the runs into leaves. UNIQUE tags keep every record in memory; only the
// first record of a key is written.
void packRuns(const std::vector<Run>& runs, size_t entries, uint32_t kl, uint8_t pad, bool unique,
              const LeafLayout& layout, const uint8_t* before, Leaves& out) {
    LeafPacker packer(entries, kl, pad, unique, layout, before, out);
    for (const Run& run : runs) {
        const uint8_t* e = run.first;
        for (uint32_t left = run.count; left > 0; --left, e += kl + 4) packer.add(e);
    }
    packer.close();
}

// Large trees are packed in two halves at once; the second starts a new leaf, so
// the tree is the same but for one leaf in the middle that may not be full.
std::vector<Leaves> packLeaves(const KeyStore& keys, uint8_t pad, bool unique,
                               const LeafLayout& layout) {
    std::vector<Run> runs;
    size_t entries = 0;
    keys.forEachRun([&](const uint8_t* first, uint32_t count) {
        runs.push_back({first, count});
        entries += count;
    });
    const uint32_t kl = keys.keyLength();
    std::vector<Leaves> parts(1);
    if (entries < kParallelPackLimit) {
        packRuns(runs, entries, kl, pad, unique, layout, nullptr, parts[0]);
        return parts;
    }
    // Cut the runs where half the entries lie on each side.
    std::vector<Run> low, high;
    size_t below = 0;
    for (const Run& run : runs) {
        const size_t wanted = entries / 2 > below ? entries / 2 - below : 0;
        if (wanted >= run.count) {
            low.push_back(run);
        } else if (wanted == 0) {
            high.push_back(run);
        } else {
            low.push_back({run.first, static_cast<uint32_t>(wanted)});
            high.push_back(
                {run.first + wanted * (kl + 4), static_cast<uint32_t>(run.count - wanted)});
        }
        below += run.count;
    }
    const size_t lowEntries = entries / 2;
    const uint8_t* lastLow = low.back().first + (low.back().count - 1) * size_t{kl + 4};
    parts.resize(2);
    auto packLow = [&] { packRuns(low, lowEntries, kl, pad, unique, layout, nullptr, parts[0]); };
    std::thread helper;
    try {
        helper = std::thread(packLow);
    } catch (const std::system_error&) {
        packLow();  // no thread to be had
    }
    packRuns(high, entries - lowEntries, kl, pad, unique, layout, lastLow, parts[1]);
    if (helper.joinable()) helper.join();
    return parts;
}

struct TreePlan {
    LeafLayout layout;
    std::vector<Leaves> leaves;    // in key order
    std::vector<uint32_t> levels;  // interior node counts, bottom up
    uint32_t leafCount() const {
        uint32_t n = 0;
        for (const Leaves& part : leaves) n += part.count;
        return n;
    }
    uint32_t pages() const {
        uint32_t n = leafCount();
        for (uint32_t l : levels) n += l;
        return n;
    }
};

uint32_t interiorCapacity(uint32_t keyLength) {
    return node::kInteriorArea / (keyLength + 8);
}

TreePlan planTree(const KeyStore& keys, uint8_t pad, bool unique) {
    TreePlan plan;
    plan.layout = layoutFor(keys.keyLength(), keys.maxRecord());
    plan.leaves = packLeaves(keys, pad, unique, plan.layout);
    uint32_t cap = interiorCapacity(keys.keyLength());
    for (uint32_t n = plan.leafCount(); n > 1;) {
        n = (n + cap - 1) / cap;
        plan.levels.push_back(n);
    }
    return plan;
}

void setLinks(uint8_t* page, uint16_t attributes, uint32_t index, uint32_t count, uint32_t first) {
    put16(page + node::kAttributes, attributes);
    put32(page + node::kLeft, index > 0 ? first + (index - 1) * kPageSize : kNone);
    put32(page + node::kRight, index + 1 < count ? first + (index + 1) * kPageSize : kNone);
}

// Writes the tree at `base`; pages follow one another, the root last. The plan's
// leaf pages are released once written.
void writeTree(uint32_t kl, TreePlan& plan, uint32_t base, PageOut& out) {
    const uint32_t entrySize = kl + 4;
    const uint32_t leaves = plan.leafCount();
    const uint16_t leafAttributes =
        leaves == 1 ? (node::kLeafBit | node::kRootBit) : node::kLeafBit;
    // last entry of every node of the level just written
    std::vector<uint8_t> lasts;
    uint32_t index = 0;
    for (Leaves& part : plan.leaves) {
        for (uint32_t i = 0; i < part.count; ++i)
            setLinks(part.pages.get() + size_t{i} * kPageSize, leafAttributes, index + i, leaves,
                     base);
        out.write(part.pages.get(), size_t{part.count} * kPageSize);
        index += part.count;
        part.pages = LargeBuffer();
        if (lasts.empty())
            lasts = std::move(part.lasts);
        else
            lasts.insert(lasts.end(), part.lasts.begin(), part.lasts.end());
    }
    const uint32_t cap = interiorCapacity(kl);
    uint32_t childFirst = base, children = leaves;
    uint32_t levelFirst = base + leaves * kPageSize;
    for (size_t l = 0; l < plan.levels.size(); ++l) {
        const uint32_t nodes = plan.levels[l];
        const uint16_t attributes = l + 1 == plan.levels.size() ? node::kRootBit : 0;
        std::vector<uint8_t> next;
        next.reserve(size_t{nodes} * entrySize);
        for (uint32_t i = 0; i < nodes; ++i) {
            uint8_t page[kPageSize] = {};
            setLinks(page, attributes, i, nodes, levelFirst);
            uint32_t from = i * cap, to = std::min(children, from + cap);
            put16(page + node::kCount, to - from);
            for (uint32_t c = from; c < to; ++c) {
                uint8_t* e = page + node::kHeaderSize + (c - from) * (kl + 8);
                std::memcpy(e, lasts.data() + size_t{c} * entrySize, entrySize);  // key + BE record
                put32be(e + entrySize, childFirst + c * kPageSize);
            }
            out.write(page, kPageSize);
            next.insert(next.end(), lasts.data() + size_t{to - 1} * entrySize,
                        lasts.data() + size_t{to} * entrySize);
        }
        lasts.swap(next);
        childFirst = levelFirst;
        children = nodes;
        levelFirst += nodes * kPageSize;
    }
}

void writeHeader(PageOut& out, uint32_t root, uint32_t counter, uint32_t keyLength, uint8_t options,
                 bool descending, const std::string& keyExpression,
                 const std::string& forExpression) {
    uint8_t h[kHeaderSize] = {};
    put32(h + header::kRoot, root);
    put32be(h + header::kCounter, counter);
    put16(h + header::kKeyLength, keyLength);
    h[header::kOptions] = options;
    h[header::kSignature] = 1;
    put16(h + header::kDescending, descending ? 1 : 0);
    const uint32_t keyText = static_cast<uint32_t>(keyExpression.size()) + 1;
    put16(h + header::kForOffset, keyText);
    put16(h + header::kForLength, static_cast<uint32_t>(forExpression.size()) + 1);
    put16(h + header::kKeyOffset, 0);
    put16(h + header::kKeyExprLength, keyText);
    std::memcpy(h + header::kPool, keyExpression.data(), keyExpression.size());
    std::memcpy(h + header::kPool + keyText, forExpression.data(), forExpression.size());
    out.write(h, sizeof h);
}

}  // namespace

namespace {

// Where everything goes: each tag's tree and header, and the tag directory before them.
struct FileLayout {
    std::vector<TreePlan> plans;
    TreePlan directoryPlan;
    KeyStore directory{10};
    std::vector<uint32_t> headerOffsets;
};

bool layOut(const std::string& path, const std::vector<TagImage>& tags, FileLayout& layout,
            std::string& error) {
    std::vector<TreePlan>& plans = layout.plans;
    KeyStore& directory = layout.directory;
    TreePlan& dirPlan = layout.directoryPlan;
    std::vector<uint32_t>& headerOffsets = layout.headerOffsets;
    uint64_t tagPages = 0;
    for (const TagImage& t : tags) {
        plans.push_back(planTree(*t.keys, t.pad, (t.options & kUnique) != 0));
        tagPages += 2 + plans.back().pages();
    }
    // The directory's size depends on the tag header offsets it stores (wider leaf
    // entries past 64 KB) and they depend on its size: settle it by iterating.
    headerOffsets.assign(tags.size(), 0);
    uint32_t dirPages = 1;
    for (int round = 0; round < 8; ++round) {
        uint64_t offset = kHeaderSize + uint64_t{dirPages} * kPageSize;
        if (offset + tagPages * kPageSize > 0xFFFFFFFFull) {
            error = path + ": index would exceed 4 GB";
            return false;
        }
        directory.clear();
        for (size_t i = 0; i < tags.size(); ++i) {
            headerOffsets[i] = static_cast<uint32_t>(offset);
            offset += (2 + uint64_t{plans[i].pages()}) * kPageSize;
            std::string name = tags[i].name;
            name.resize(10, ' ');
            std::vector<uint8_t> entry(14);
            directory.makeEntry(name, headerOffsets[i], entry.data());
            directory.insert(entry.data());
        }
        dirPlan = planTree(directory, ' ', false);
        if (dirPlan.pages() == dirPages) break;
        dirPages = dirPlan.pages();
    }

    if (dirPlan.pages() != dirPages) {
        error = path + ": cannot lay out the tag directory";
        return false;
    }
    return true;
}

// A new file beside `path`, never one another writer made; -1 with `error` set.
int createTemporary(const std::string& path, std::string& temp, std::string& error) {
    // O_EXCL with 0666 lets the umask apply as for any new file.
    static std::atomic<unsigned> sequence{0};
    FileSystem& files = fileSystem();
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(++sequence);
        fd = files.open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = path + ": cannot create a temporary file beside it: " + std::strerror(errno);
        return -1;
    }
    return fd;
}

void writePages(PageOut& out, const std::vector<TagImage>& tags, uint32_t counter,
                FileLayout& layout) {
    const TreePlan& dirPlan = layout.directoryPlan;
    const uint32_t dirBase = kHeaderSize;
    writeHeader(out, dirBase + (dirPlan.pages() - 1) * kPageSize, counter, 10,
                kCompact | kCompound | kDirectory, false, "", "");
    writeTree(layout.directory.keyLength(), layout.directoryPlan, dirBase, out);
    for (size_t i = 0; i < tags.size(); ++i) {
        const TagImage& t = tags[i];
        uint32_t base = layout.headerOffsets[i] + kHeaderSize;
        uint8_t options = static_cast<uint8_t>((t.options & (kUnique | kCandidate)) | kCompact |
                                               kCompound | (t.forExpression.empty() ? 0 : kHasFor));
        writeHeader(out, base + (layout.plans[i].pages() - 1) * kPageSize, 0, t.keys->keyLength(),
                    options, t.descending, t.keyExpression, t.forExpression);
        writeTree(t.keys->keyLength(), layout.plans[i], base, out);
    }
}

}  // namespace

bool writeIndexFile(const std::string& path, const std::vector<TagImage>& tags, uint32_t counter,
                    std::string& error, bool durable) {
    for (const TagImage& t : tags)
        if (t.keyExpression.size() + t.forExpression.size() + 2 > header::kPoolSize) {
            error = path + ": expressions of tag " + t.name + " exceed 510 characters";
            return false;
        }
    FileLayout layout;
    if (!layOut(path, tags, layout, error)) return false;
    FileSystem& files = fileSystem();
    std::string temp;
    const int fd = createTemporary(path, temp, error);
    if (fd < 0) return false;
    PageOut out(fd);
    writePages(out, tags, counter, layout);
    bool ok = out.finish();
    std::string why = ok ? "" : out.error();
    if (ok && durable && files.sync(fd) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    struct stat st {};
    if (ok && ::stat(path.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);  // keep its permissions
    if (files.close(fd) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (ok && files.rename(temp, path) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) {
        files.unlink(temp);
        error = path + ": cannot write the index: " + why;
        return false;
    }
    // The new index is in place; until its name is on disc a crash may bring back the old.
    return !durable || syncFolder(path, error);
}

}  // namespace platform::xbase::cdx
