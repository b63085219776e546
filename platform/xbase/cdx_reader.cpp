/*
 * Reads a compact compound index file read-only and checks its structure while reading it: the
 * index headers, the tag directory and each tag's tree. open sizes the file and sets up one claim
 * flag per page; readHeader, readDirectory and walk claim every page they reach, so a page reached
 * twice is a hard error rather than a loop. walk goes a level at a time, left to right, through
 * walkNode, readInterior and readLeaf, keeping smaller problems as notes and handing each rebuilt
 * key and record number to the caller. seek is the lookup path: it goes down from the root to the
 * first leaf that can hold a prefix, then follows right sibling links, reading through a cache of
 * 4096-byte blocks and its own met flags instead of the claims. The first block of the file is
 * read once and serves both paths.
 */
#include "platform/xbase/cdx_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/file_system.h"

namespace platform::xbase::cdx {

namespace {

// Escapes every byte outside printable ASCII as \x and two hex digits, so names and collation
// bytes from a damaged file can go into messages; a byte 0x07 becomes the four characters \x07.
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        }
    }
    return out;
}

// Text of a NUL-terminated expression inside the pool, bounded by the pool.
std::string poolText(const uint8_t* pool, uint32_t offset, uint32_t length) {
    // An offset at or past the 512-byte pool gives an empty string. The length is then clamped so
    // the scan cannot leave the pool, and the text ends at the first NUL even when the stored
    // length is longer.
    if (offset >= header::kPoolSize) return {};
    length = std::min(length, header::kPoolSize - offset);
    const char* p = reinterpret_cast<const char*>(pool + offset);
    size_t n = 0;
    while (n < length && p[n] != '\0') ++n;
    return std::string(p, n);
}

// What a lookup reads at once, on a boundary of its own size.
constexpr uint32_t kBlockBytes = 8 * kPageSize;

}  // namespace

// A node still to be read on the next level, with the parent entry that pointed to it; walkNode
// checks that this entry equals the last entry the node holds.
struct NodeRef {
    uint32_t offset;
    std::vector<uint8_t>
        expectedLast;  // parent's entry for it: key + BE record; empty for the root
};

FileReader::~FileReader() {
    if (fd_ >= 0) fileSystem().close(fd_);  // read only: nothing to lose
}

// Prefix for error messages, path then byte offset, such as "a.cdx: offset 1536: ".
std::string FileReader::where(uint32_t offset) const {
    return path_ + ": offset " + std::to_string(offset) + ": ";
}

bool FileReader::open(const std::string& path, std::string& error) {
    path_ = path;
    fd_ = fileSystem().open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd_ < 0) {
        // Taken from errno straight after the failed open, so a caller can tell a missing index
        // from one that cannot be read.
        missing_ = errno == ENOENT;
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    // The smallest accepted file holds the 1024-byte file header and one node page: 1536 bytes.
    if (size_ < kHeaderSize + kPageSize) {
        error = path + ": file is " + std::to_string(size_) +
                " bytes, too short for an index (expected at least " +
                std::to_string(kHeaderSize + kPageSize) + ")";
        return false;
    }
    // Pointers in the file are 32-bit offsets, so bytes past 4 GB could never be reached.
    if (size_ > 0xFFFFFFFFull) {
        error = path + ": file is larger than 4 GB, which an index cannot address";
        return false;
    }
    // One flag per 512-byte page, a partial last page included; a 1600-byte file gets four flags.
    claimed_.assign(static_cast<size_t>((size_ + kPageSize - 1) / kPageSize), false);
    return true;
}

// Empty when the page is aligned and lies whole inside the file, otherwise the message; the 64-bit
// sum keeps an offset near 4 GB from wrapping.
std::string FileReader::pageProblem(uint32_t offset) const {
    if (offset % kPageSize != 0)
        return where(offset) + "expected a pointer to a 512-byte page boundary";
    if (uint64_t{offset} + kPageSize > size_)
        return where(offset) + "page lies past the end of the file (" + std::to_string(size_) +
               " bytes)";
    return {};
}

bool FileReader::readPage(uint32_t offset, uint8_t* page, std::string& error) {
    if (std::string problem = pageProblem(offset); !problem.empty()) {
        error = std::move(problem);
        return false;
    }
    // The first pages come in one read, with the headers and the tag directory.
    if (head_.empty() && !loadHead(error)) return false;
    // Pages inside the cached head are copied from memory; any other page costs one 512-byte read
    // at its offset.
    if (uint64_t{offset} + kPageSize <= head_.size()) {
        std::memcpy(page, head_.data() + offset, kPageSize);
        return true;
    }
    if (readFully(fileSystem(), fd_, page, kPageSize, static_cast<off_t>(offset))) return true;
    error = where(offset) + "read failed: " + (errno != 0 ? std::strerror(errno) : "end of file");
    return false;
}

// Marks the page at `offset` as visited. Every header and node page is claimed before it is read,
// so a pointer back to a page already read, or two parents sharing a child, fails here; unaligned
// and out-of-range pointers fail too, with `what` naming the pointer.
bool FileReader::claim(uint32_t offset, const char* what, std::string& error) {
    size_t page = offset / kPageSize;
    if (offset % kPageSize != 0) {
        error = where(offset) + what + " pointer is not on a 512-byte page boundary";
        return false;
    }
    if (page >= claimed_.size()) {
        error = where(offset) + what + " pointer past the end of the file (" +
                std::to_string(size_) + " bytes)";
        return false;
    }
    if (claimed_[page]) {
        error = where(offset) + what + " reached a second time (loop or shared page)";
        return false;
    }
    claimed_[page] = true;
    return true;
}

// An index header spans two pages, fields then expression pool, and both are claimed. The second
// claim is made only when all 1024 bytes fit the file; when they do not, reading the second page
// fails with the past-the-end message instead.
bool FileReader::readHeader(uint32_t offset, IndexHeader& h, std::string& error) {
    uint8_t page[kHeaderSize];
    if (!claim(offset, "index header", error) ||
        (uint64_t{offset} + kHeaderSize <= size_ &&
         !claim(offset + kPageSize, "index header", error)))
        return false;
    if (!readPage(offset, page, error) || !readPage(offset + kPageSize, page + kPageSize, error))
        return false;
    h.offset = offset;
    h.root = get32(page + header::kRoot);
    h.counter = get32be(page + header::kCounter);
    h.keyLength = get16(page + header::kKeyLength);
    h.options = page[header::kOptions];
    h.signature = page[header::kSignature];
    // Any nonzero descending word counts as descending.
    h.descending = get16(page + header::kDescending) != 0;
    std::string collation(reinterpret_cast<const char*>(page + header::kCollation),
                          header::kCollationSize);
    // The collation name ends at its first NUL.
    collation.erase(std::find(collation.begin(), collation.end(), '\0'), collation.end());
    h.collation = printable(collation);
    // Checked only after both pages are read; this bound is what lets decodeLeaf rebuild keys in
    // its fixed buffer of kMaxKeyLength + 4 bytes.
    if (h.keyLength == 0 || h.keyLength > kMaxKeyLength) {
        error = where(offset + header::kKeyLength) + "key length " + std::to_string(h.keyLength) +
                ", expected 1 to " + std::to_string(kMaxKeyLength);
        return false;
    }
    const uint8_t* pool = page + header::kPool;
    h.keyExpression =
        poolText(pool, get16(page + header::kKeyOffset), get16(page + header::kKeyExprLength));
    // When the stored offset and length give no text, the pool is read from its start instead.
    if (h.keyExpression.empty()) h.keyExpression = poolText(pool, 0, header::kPoolSize);
    uint32_t forLength = get16(page + header::kForLength);
    // The stored length counts the NUL, so 0 or 1 means there is no FOR expression.
    if (forLength > 1)
        h.forExpression = poolText(pool, get16(page + header::kForOffset), forLength);
    return true;
}

// The file header's tree maps tag names to tag headers: it is walked with space padding, and each
// leaf entry's record-number field is taken as the tag's header offset. Names lose trailing spaces
// and NULs; an empty name, an inner NUL or a repeated name becomes the error.
bool FileReader::readDirectory(const IndexHeader& fileHeader, std::vector<DirectoryEntry>& tags,
                               std::vector<std::string>& notes, std::string& error) {
    std::string failure;
    bool ok = walk(
        fileHeader, ' ',
        [&](const uint8_t* key, uint32_t headerOffset) {
            // The walk's callback cannot stop it, so after the first bad name later entries are
            // skipped and the failure is returned once walk ends.
            if (!failure.empty()) return;
            std::string name(reinterpret_cast<const char*>(key), fileHeader.keyLength);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
            if (name.empty() || name.find('\0') != std::string::npos) {
                failure = where(fileHeader.root) + "tag directory holds an invalid tag name \"" +
                          printable(name) + "\"";
                return;
            }
            for (const DirectoryEntry& t : tags)
                if (t.name == name) {
                    failure = where(headerOffset) + "tag " + printable(name) + " listed twice";
                    return;
                }
            tags.push_back({name, headerOffset});
        },
        notes, error);
    // A hard error from walk comes first; notes gathered so far are kept either way.
    if (ok && !failure.empty()) {
        error = failure;
        return false;
    }
    return ok;
}

// What a walk carries from node to node: the key being rebuilt, the entry before it
// (for the order check) and where the keys and notes go.
struct FileReader::Walk {
    uint32_t keyLength;
    uint32_t entrySize;  // key + big-endian record number
    // Byte written in place of the trimmed trailing bytes of each leaf key.
    uint8_t pad;
    const std::function<void(const uint8_t*, uint32_t)>& emit;
    std::vector<std::string>& notes;
    std::vector<uint8_t> previous;  // last entry seen on the current level
    std::vector<uint8_t> current;   // the entry just read

    void note(uint32_t offset, const std::string& what) {
        if (notes.size() < kMostNotes)
            notes.push_back("offset " + std::to_string(offset) + ": " + what);
    }
    // Compares whole entries, key then big-endian record number, so equal keys must come in rising
    // record order. A reversal is only noted, and the walk goes on with this entry as the new
    // previous one.
    void checkOrder(uint32_t offset, const uint8_t* entry) {
        if (!previous.empty() && std::memcmp(previous.data(), entry, entrySize) > 0)
            note(offset, "keys out of order");
        previous.assign(entry, entry + entrySize);
    }
};

bool FileReader::walk(const IndexHeader& h, uint8_t pad,
                      const std::function<void(const uint8_t*, uint32_t)>& emit,
                      std::vector<std::string>& notes, std::string& error) {
    Walk walk{h.keyLength, h.keyLength + 4u, pad, emit, notes, {}, {}};
    walk.current.resize(walk.entrySize);
    std::vector<NodeRef> level{{h.root, {}}};
    // The root is claimed here; every other node is claimed in readInterior when its parent's
    // entry is read, before it is queued.
    if (!claim(h.root, "root node", error)) return false;
    // A level at a time, left to right, so sibling links and the order of keys across
    // nodes can be checked.
    for (bool rootLevel = true;; rootLevel = false) {
        std::vector<NodeRef> next;
        // Order is checked along one level only: previous is reset for each level, so the last key
        // of one level is never compared with the first of the next.
        walk.previous.clear();
        bool leafLevel = false;
        for (size_t i = 0; i < level.size(); ++i)
            if (!walkNode(walk, level, i, rootLevel, leafLevel, next, error)) return false;
        // A level of leaves ends the walk; so does a level of interior nodes that held no entries,
        // which leaves `next` empty.
        if (leafLevel) return true;
        level = std::move(next);
        if (level.empty()) return true;
    }
}

// Node `i` of `level`: its header checked against its place, its entries read (the
// children of an interior node go to `next`).
bool FileReader::walkNode(Walk& walk, const std::vector<NodeRef>& level, size_t i, bool rootLevel,
                          bool& leafLevel, std::vector<NodeRef>& next, std::string& error) {
    const uint32_t off = level[i].offset;
    uint8_t page[kPageSize];
    if (!readPage(off, page, error)) return false;
    const uint16_t attributes = get16(page + node::kAttributes);
    const uint32_t count = get16(page + node::kCount);
    const bool isLeaf = (attributes & node::kLeafBit) != 0;
    // The first node of a level decides whether the level is leaves, and every later node must
    // agree.
    if (i == 0) {
        leafLevel = isLeaf;
    } else if (isLeaf != leafLevel) {
        error = where(off) + "leaf and interior nodes mixed on one tree level";
        return false;
    }
    if (((attributes & node::kRootBit) != 0) != rootLevel)
        walk.note(off, rootLevel ? "root node lacks the root attribute"
                                 : "non-root node has the root attribute");
    const uint32_t left = get32(page + node::kLeft), right = get32(page + node::kRight);
    // The expected siblings are the neighbours in this level's list, kNone at either end; on a
    // level of three nodes the middle one must link left to the first and right to the third.
    const uint32_t wantLeft = i > 0 ? level[i - 1].offset : kNone;
    const uint32_t wantRight = i + 1 < level.size() ? level[i + 1].offset : kNone;
    if (left != wantLeft || right != wantRight)
        walk.note(off, "sibling links " + std::to_string(int64_t(int32_t(left))) + "/" +
                           std::to_string(int64_t(int32_t(right))) + ", expected " +
                           std::to_string(int64_t(int32_t(wantLeft))) + "/" +
                           std::to_string(int64_t(int32_t(wantRight))));
    bool haveLast = false;
    const bool read = isLeaf ? readLeaf(walk, off, page, count, haveLast, error)
                             : readInterior(walk, off, page, count, next, haveLast, error);
    if (!read) return false;
    // `current` still holds the last entry the node read, which must equal the parent's entry for
    // it; a node that read nothing fails this check as well.
    if (!level[i].expectedLast.empty() &&
        (!haveLast ||
         std::memcmp(level[i].expectedLast.data(), walk.current.data(), walk.entrySize) != 0))
        walk.note(off, "parent entry does not match the node's last key");
    return true;
}

bool FileReader::readInterior(Walk& walk, uint32_t off, const uint8_t* page, uint32_t count,
                              std::vector<NodeRef>& next, bool& haveLast, std::string& error) {
    const uint32_t keyLength = walk.keyLength;
    // Each interior entry is keyLength + 8 bytes: key, big-endian record number, big-endian child
    // offset. A 10-byte key gives 18-byte entries, so at most 27 fit the 500-byte area; a larger
    // count would read past the page and is a hard error.
    if (uint64_t{count} * (keyLength + 8) > node::kInteriorArea) {
        error = where(off) + "interior node claims " + std::to_string(count) + " keys of " +
                std::to_string(keyLength) + " bytes; at most " +
                std::to_string(node::kInteriorArea / (keyLength + 8)) + " fit";
        return false;
    }
    // Noted, not rejected; such a node adds no children to the next level.
    if (count == 0) walk.note(off, "interior node without keys");
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* e = page + node::kHeaderSize + k * (keyLength + 8);
        std::memcpy(walk.current.data(), e, walk.entrySize);  // key + BE record number
        const uint32_t child = get32be(e + keyLength + 4);
        // Claiming the child as soon as it is met stops a loop or a shared page before anything is
        // queued twice.
        if (!claim(child, "child node", error)) return false;
        walk.checkOrder(off, walk.current.data());
        // The child takes a copy of this entry as the value its own last entry must match.
        next.push_back({child, walk.current});
        haveLast = true;
    }
    return true;
}

// The bit layout a leaf declares for its entries must agree with itself.
bool FileReader::checkLeafLayout(uint32_t off, const uint8_t* page, uint32_t count,
                                 std::string& error) const {
    const uint32_t entryBytes = page[leaf::kEntryBytes];
    const uint32_t rb = page[leaf::kRecordBits], db = page[leaf::kDupBits],
                   tb = page[leaf::kTrailBits];
    const uint32_t recordMask = get32(page + leaf::kRecordMask);
    // Each mask must be exactly the low bits of its count, the entry must have room for all three
    // fields, and it may be 1 to 8 bytes; 16 record bits need a record mask of 0xFFFF.
    if (entryBytes < 1 || entryBytes > 8 || rb > 32 || db > 8 || tb > 8 ||
        rb + db + tb > 8 * entryBytes || recordMask != (rb >= 32 ? 0xFFFFFFFFu : (1u << rb) - 1) ||
        page[leaf::kDupMask] != (1u << db) - 1 || page[leaf::kTrailMask] != (1u << tb) - 1) {
        error = where(off) + "leaf entry layout is inconsistent (expected masks matching " +
                "the bit counts and at most 8 bytes per entry)";
        return false;
    }
    // With 3-byte entries at most 162 fit the 488-byte area.
    if (count * entryBytes > leaf::kArea) {
        error = where(off) + "leaf claims " + std::to_string(count) + " entries of " +
                std::to_string(entryBytes) + " bytes; at most " +
                std::to_string(leaf::kArea / entryBytes) + " fit";
        return false;
    }
    return true;
}

// A leaf's entries: each packs a record number and how many bytes the key shares with
// the one before and trims from its end; the rest of the key is stored from the end
// of the page down.
bool FileReader::readLeaf(Walk& walk, uint32_t off, const uint8_t* page, uint32_t count,
                          bool& haveLast, std::string& error) {
    const uint32_t keyLength = walk.keyLength;
    bool first = true;
    uint32_t pos = kPageSize;
    const auto each = [&](const uint8_t* entry, uint32_t dup) {
        // The first entry of a leaf has no previous key; its shared bytes come from the
        // zero-filled buffer in decodeLeaf, so a nonzero count is only noted.
        if (first && dup != 0) walk.note(off, "first key of a leaf shares bytes with nothing");
        first = false;
        uint8_t* key = walk.current.data();
        std::memcpy(key, entry, keyLength + 4);
        const uint32_t record = get32be(key + keyLength);
        if (record == 0) walk.note(off, "entry with record number 0");
        walk.checkOrder(off, key);
        // `key` is `current`, which the next entry overwrites, so emit must copy whatever it
        // keeps.
        walk.emit(key, record);
        haveLast = true;
        return true;
    };
    if (!decodeLeaf(page, off, keyLength, walk.pad, each, pos, error)) return false;
    // The expected free space is the 488-byte area less the entry array and the key bytes stored
    // from the page end down to pos: 10 entries of 3 bytes with 50 key bytes (pos 462) leave 488 -
    // 30 - 50 = 408.
    const uint32_t wantFree = leaf::kArea - count * page[leaf::kEntryBytes] - (kPageSize - pos);
    if (get16(page + leaf::kFree) != wantFree)
        walk.note(off, "free space word " + std::to_string(get16(page + leaf::kFree)) +
                           ", expected " + std::to_string(wantFree));
    return true;
}

// Unpacks each entry from its bytes little-endian: record number in the low rb bits, then the
// shared count, then the trimmed count. With 3-byte entries, 16 record bits and 4-bit counts,
// bytes 05 00 32 give 0x320005: record 5, dup 2, trail 3, so a 10-byte key keeps 2 bytes of the
// previous key, reads 5 from the page and ends with 3 pad bytes. `each` returning false ends
// decoding early, still with success.
template <typename Each>
bool FileReader::decodeLeaf(const uint8_t* page, uint32_t off, uint32_t keyLength, uint8_t pad,
                            const Each& each, uint32_t& pos, std::string& error) const {
    const uint32_t count = get16(page + node::kCount);
    if (!checkLeafLayout(off, page, count, error)) return false;
    const uint32_t entryBytes = page[leaf::kEntryBytes];
    const uint32_t rb = page[leaf::kRecordBits], db = page[leaf::kDupBits];
    const uint32_t recordMask = get32(page + leaf::kRecordMask);
    pos = kPageSize;
    const uint32_t floor = leaf::kEntries + count * entryBytes;
    uint8_t entry[kMaxKeyLength + 4] = {};
    for (uint32_t k = 0; k < count; ++k) {
        uint64_t v = 0;
        for (uint32_t b = 0; b < entryBytes; ++b)
            v |= uint64_t{page[leaf::kEntries + k * entryBytes + b]} << (8 * b);
        const uint32_t record = static_cast<uint32_t>(v & recordMask);
        const uint32_t dup = static_cast<uint32_t>((v >> rb) & page[leaf::kDupMask]);
        const uint32_t trail = static_cast<uint32_t>((v >> (rb + db)) & page[leaf::kTrailMask]);
        // Otherwise the unsigned count of stored bytes would wrap.
        if (dup + trail > keyLength) {
            error = where(off) + "leaf entry " + std::to_string(k) + " shares " +
                    std::to_string(dup) + " and trims " + std::to_string(trail) + " bytes of a " +
                    std::to_string(keyLength) + "-byte key";
            return false;
        }
        const uint32_t stored = keyLength - dup - trail;
        // Key bytes are taken from the page end downwards and may not cross floor, the end of the
        // entry array; for 10 entries of 3 bytes floor is 54.
        if (pos < floor + stored) {
            error = where(off) + "leaf entry " + std::to_string(k) +
                    " key bytes run into the entry array";
            return false;
        }
        pos -= stored;
        // The shared bytes are those of the previous key, still in `entry`.
        std::memcpy(entry + dup, page + pos, stored);
        std::memset(entry + dup + stored, pad, trail);
        put32be(entry + keyLength, record);
        if (!each(entry, dup)) return true;
    }
    return true;
}

bool FileReader::loadHead(std::string& error) {
    // The headers and the tag directory lie in the first block: one read brings them in.
    if (!head_.empty()) return true;
    // Files are at least 1536 bytes long, so the head always holds the file header and at least
    // one more page.
    const auto length = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, size_));
    std::vector<uint8_t> bytes(length);
    if (!readFully(fileSystem(), fd_, bytes.data(), length, 0)) {
        error = where(0) + "read failed: " + (errno != 0 ? std::strerror(errno) : "end of file");
        return false;
    }
    head_ = std::move(bytes);
    return true;
}

// Unlike readPage, returns a pointer into a cache instead of copying: pages inside the head come
// from it, others from whole blocks of kBlockBytes aligned to their own size, kept in blocks_ and
// searched one by one. A page at offset 9216 lies in the block at 8192, 1024 bytes in.
const uint8_t* FileReader::cachedPage(uint32_t offset, std::string& error) {
    if (!loadHead(error)) return nullptr;
    if (std::string problem = pageProblem(offset); !problem.empty()) {
        error = std::move(problem);
        return nullptr;
    }
    if (uint64_t{offset} + kPageSize <= head_.size()) return head_.data() + offset;
    const uint32_t block = offset / kBlockBytes * kBlockBytes;
    for (const auto& [at, bytes] : blocks_)
        if (at == block) return bytes.data() + (offset - at);
    // The page fits the file, so its block holds it whole.
    const auto length = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, size_ - block));
    std::vector<uint8_t> bytes(length);
    if (!readFully(fileSystem(), fd_, bytes.data(), length, static_cast<off_t>(block))) {
        error =
            where(block) + "read failed: " + (errno != 0 ? std::strerror(errno) : "end of file");
        return nullptr;
    }
    blocks_.emplace_back(block, std::move(bytes));
    return blocks_.back().second.data() + (offset - block);
}

// Visits, in tree order, each entry whose first min(prefix length, key length) bytes equal the
// prefix, until visit returns false or a key passes the prefix. An empty prefix compares no bytes,
// so every entry matches and the whole tag is visited from its first leaf.
bool FileReader::seek(const IndexHeader& h, uint8_t pad, std::string_view prefix,
                      const std::function<bool(const uint8_t*, uint32_t)>& visit,
                      std::string& error) {
    const uint32_t keyLength = h.keyLength;
    const size_t compared = std::min<size_t>(prefix.size(), keyLength);
    const auto* wanted = reinterpret_cast<const uint8_t*>(prefix.data());
    // Pages are claimed as they are met, so a loop in the links ends with an error.
    met_.assign(claimed_.size(), false);
    // met_ is kept apart from claimed_, so a seek leaves the claims of a walk alone; it is cleared
    // on every call.
    auto firstMeeting = [&](uint32_t offset) {
        const size_t page = offset / kPageSize;
        if (page >= met_.size() || met_[page]) {
            error = where(offset) + "node reached a second time or past the end of the file";
            return false;
        }
        met_[page] = true;
        return true;
    };
    uint32_t offset = h.root;
    for (;;) {
        if (!firstMeeting(offset)) return false;
        const uint8_t* page = cachedPage(offset, error);
        if (!page) return false;
        if (get16(page + node::kAttributes) & node::kLeafBit) break;
        const uint32_t count = get16(page + node::kCount);
        // Unlike walk, an interior node without entries is an error here, as there would be no
        // child to go down.
        if (count == 0 || uint64_t{count} * (keyLength + 8) > node::kInteriorArea) {
            error = where(offset) + "interior node claims " + std::to_string(count) + " keys";
            return false;
        }
        // Each interior key is the last key below it: go down the first child whose
        // last key is not below the prefix.
        uint32_t child = kNone;
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* e = page + node::kHeaderSize + k * (keyLength + 8);
            if (std::memcmp(e, wanted, compared) >= 0) {
                child = get32be(e + keyLength + 4);
                break;
            }
        }
        // Every interior key is below the prefix, so no entry can match: success with no visits.
        if (child == kNone) return true;
        offset = child;
    }
    // Leaves from here on, left to right, until a key passes the prefix.
    for (;;) {
        const uint8_t* page = cachedPage(offset, error);
        if (!page) return false;
        if (!(get16(page + node::kAttributes) & node::kLeafBit)) {
            error = where(offset) + "sibling link leads from a leaf to an interior node";
            return false;
        }
        bool going = true;
        // decodeLeaf reports its lowest key byte through this; seek does not use it.
        uint32_t end = 0;
        const bool decoded = decodeLeaf(
            page, offset, keyLength, pad,
            [&](const uint8_t* entry, uint32_t) {
                // Entries below the prefix are skipped, equal ones are visited, and the first
                // entry above it, or a visit returning false, ends the scan.
                const int order = std::memcmp(entry, wanted, compared);
                if (order < 0) return true;
                if (order > 0 || !visit(entry, get32be(entry + keyLength))) going = false;
                return going;
            },
            end, error);
        if (!decoded) return false;
        if (!going) return true;
        // A matching run can go on in the next leaf, so the scan follows right links until kNone.
        const uint32_t right = get32(page + node::kRight);
        if (right == kNone) return true;
        offset = right;
        // The first leaf was met during the descent; each later leaf is checked here, so a sibling
        // link that loops back ends with an error.
        if (!firstMeeting(offset)) return false;
    }
}

}  // namespace platform::xbase::cdx
