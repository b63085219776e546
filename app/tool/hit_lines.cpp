/*
 * Builds find's output lines straight into a byte buffer and writes them to standard output with
 * write(2). CatalogueHits copies each matching record, then order builds keys from path, name and
 * offset and sorts them unless they are in order already. HitLines.startCatalogue fixes the prefix
 * every line shares and a bound on one line's length; add reserves that bound, formats one line
 * and flushes once 256 KiB is held. The first write failure is kept, so later flushes write
 * nothing and report it.
 */
#include "app/tool/hit_lines.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "app/tool/tool_text.h"

namespace tool {

namespace {

// Lines are written out once this much is held: few writes, a small buffer.
constexpr size_t kWriteAt = size_t{1} << 18;

// Widths of the plain line's aligned columns: where the disc is, the catalogue, the size.
constexpr size_t kWhereWidth = 19, kCatalogueWidth = 13, kSizeWidth = 10;

bool plainByte(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* blanks(char* out, size_t count) {
    std::memset(out, ' ', count);
    return out + count;
}

// Whether all eight bytes of `word` are plain ASCII (0x20 to 0x7E).
bool plainWord(uint64_t word) {
    // Subtracting 0x20 from every byte sets the high bit of a byte below 0x20 (for example 0x1F
    // becomes 0xFF), and & ~word drops bytes that had it already; adding 1 carries 0x7F into 0x80;
    // word's own high bits catch 0x80 and above. A borrow or carry only spreads from a byte that
    // is itself flagged, so the answer for the whole word is exact.
    constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    const uint64_t below = (word - kOnes * 0x20) & ~word;  // high bit where a byte < 0x20
    const uint64_t above = word + kOnes * (0x7F - 0x7E);   // high bit where a byte > 0x7E
    return ((below | above | word) & kHigh) == 0;
}

// appendPrintable's text; plain ASCII, nearly every name, without a detour, eight
// bytes at a time. At most four bytes a byte.
char* putPrintable(char* out, std::string_view text) {
    size_t i = 0;
    for (uint64_t word; i + sizeof word <= text.size(); i += sizeof word) {
        std::memcpy(&word, text.data() + i, sizeof word);
        if (!plainWord(word)) break;
        std::memcpy(out + i, &word, sizeof word);
    }
    // The tail shorter than eight bytes, and any word that failed, are checked byte by byte; from
    // the first byte that is not plain, the rest goes through appendPrintable and is copied after
    // the plain part.
    for (; i < text.size(); ++i) {
        if (!plainByte(static_cast<unsigned char>(text[i]))) {
            std::string rest;
            appendPrintable(rest, text.substr(i));
            return put(out + i, rest);
        }
        out[i] = text[i];
    }
    return out + i;
}

// appendJsonString's literal, quotes included. At most six bytes a byte, and two.
char* putJson(char* out, std::string_view text) {
    *out++ = '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A quote or backslash only gets a backslash in front: a"b becomes "a\"b".
        if (c == '"' || c == '\\') {
            *out++ = '\\';
        } else if (!plainByte(static_cast<unsigned char>(c))) {
            std::string rest;
            appendJsonString(rest, text.substr(i));
            // appendJsonString writes its own opening quote, which is dropped here because one is
            // already out; its closing quote is kept.
            return put(out, std::string_view(rest).substr(1));  // its own opening quote
        }
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

bool isNumber(std::string_view text) {
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return !text.empty();
}

// isoDate's text, when the stored date is one.
bool putIsoDate(char*& out, std::string_view stored) {
    // Eight digits are all it asks: "12345678" becomes 1234-56-78. Anything else writes nothing
    // and returns false, and the caller fills the column or writes null.
    if (stored.size() != 8 || !isNumber(stored)) return false;
    out = put(out, stored.substr(0, 4));
    *out++ = '-';
    out = put(out, stored.substr(4, 2));
    *out++ = '-';
    out = put(out, stored.substr(6, 2));
    return true;
}

// The first byte becomes the most significant, so comparing the two numbers orders the bytes as
// memcmp would.
uint64_t bigEndian(const char* bytes) {
    uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
    return value;
}

}  // namespace

// The record length is fixed here, so add and order take every record to come from this catalogue.
void CatalogueHits::clear(const Catalogue& catalogue) {
    catalogue_ = &catalogue;
    length_ = catalogue.recordLength();
    bytes_.clear();
    keys_.clear();
    count_ = 0;
}

void CatalogueHits::add(const uint8_t* record) {
    // The whole record is copied, so the pointer passed need stay valid only during the call.
    bytes_.insert(bytes_.end(), record, record + length_);
    ++count_;
}

bool CatalogueHits::before(const Key& a, const Key& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    // Equal heads are equal paths, unless a path is longer than the head or the
    // zeros it is padded with hide a difference in length.
    if (a.path.size() > sizeof a.head || a.path.size() != b.path.size())
        if (const int order = a.path.compare(b.path); order != 0) return order < 0;
    // With equal paths, the name and then the offset in bytes_ decide, so hits with equal path and
    // name keep the order they were added in.
    if (const int order = a.name.compare(b.name); order != 0) return order < 0;
    return a.at < b.at;
}

bool CatalogueHits::order() {
    keys_.clear();
    keys_.reserve(count_);
    for (size_t at = 0; at < bytes_.size(); at += length_) {
        const uint8_t* record = bytes_.data() + at;
        Key key{{0, 0}, catalogue_->path(record), catalogue_->fileName(record), at};
        // The path's first 16 bytes, zero-padded when shorter: "/DOCS/" fills head[0] with its six
        // bytes and two zeros, and head[1] with zeros.
        char head[sizeof key.head] = {};
        std::memcpy(head, key.path.data(), std::min(key.path.size(), sizeof head));
        key.head[0] = bigEndian(head);
        key.head[1] = bigEndian(head + 8);
        keys_.push_back(key);
    }
    // The walk that fills a catalogue mostly writes it in this order already.
    if (std::is_sorted(keys_.begin(), keys_.end(), before)) return false;
    std::sort(keys_.begin(), keys_.end(), before);
    return true;
}

void HitLines::startCatalogue(const Catalogue& catalogue, const ChangerRecord* changer) {
    catalogue_ = &catalogue;
    start_.clear();
    if (json_) {
        // In JSON the prefix ends with "path": so each line carries on with the hit's own values.
        start_ = "{\"catalogue\":";
        appendJsonString(start_, catalogue.name());
        start_ += ",\"drive\":";
        if (changer)
            appendJsonString(start_, std::string_view(&changer->drive, 1));
        else
            start_ += "null";
        start_ += ",\"disc\":";
        start_ += changer ? std::to_string(changer->disc) : "null";
        start_ += ",\"path\":";
    } else {
        if (changer) {
            start_ += changer->drive;
            start_ += ':';
            if (changer->disc > 0) start_ += " disc " + std::to_string(changer->disc);
        } else {
            start_ += "not in the changer";
        }
        // Where is padded to 19 columns and the catalogue to 13; longer values push the rest of
        // the line right.
        if (start_.size() < kWhereWidth) start_.append(kWhereWidth - start_.size(), ' ');
        const size_t from = start_.size();
        start_ += catalogue.name();
        if (start_.size() - from < kCatalogueWidth)
            start_.append(kCatalogueWidth - (start_.size() - from), ' ');
    }
    const size_t fields = size_t{catalogue.nameWidth()} + catalogue.pathWidth() +
                          catalogue.sizeWidth() + catalogue.dateWidth();
    // Six output bytes are allowed per field byte, the most a byte may grow to in putJson, plus 64
    // for the fixed parts: a 40-byte start and fields 12, 60, 10 and 8 wide give 40 + 6·90 + 64 =
    // 644.
    lineBound_ = start_.size() + 6 * fields + 64;
}

char* HitLines::room(size_t bytes) {
    // Growing to at least kWriteAt plus the request means one growth usually lasts; the returned
    // pointer holds only until the next call.
    if (held_.size() - used_ < bytes) held_.resize(std::max(used_ + bytes, kWriteAt + bytes));
    return held_.data() + used_;
}

void HitLines::add(const uint8_t* record, std::string_view path, std::string_view name) {
    char* out = room(lineBound_);
    out = json_ ? jsonLine(out, record, path, name) : plainLine(out, record, path, name);
    // used_ is set from where the line really ended, so reserved room the line did not need goes
    // to the next line.
    used_ = static_cast<size_t>(out - held_.data());
    if (used_ >= kWriteAt) {
        // The error is dropped here but kept in writeError_, which failed() shows and the last
        // flush returns.
        std::string ignored;  // kept in writeError_ for flush to report
        flush(ignored);
    }
}

char* HitLines::plainLine(char* out, const uint8_t* record, std::string_view path,
                          std::string_view name) const {
    out = put(out, start_);
    const std::string_view size = catalogue_->size(record);
    // Size right-aligned in ten columns ("1234" gets six blanks), then the date or ten blanks, so
    // the path column lines up.
    if (size.size() < kSizeWidth) out = blanks(out, kSizeWidth - size.size());
    out = putPrintable(out, size);
    out = blanks(out, 2);
    if (!putIsoDate(out, catalogue_->date(record))) out = blanks(out, sizeof "YYYY-MM-DD" - 1);
    out = blanks(out, 2);
    out = putPrintable(out, path);
    // Path and name go out back to back, with no separator between them.
    out = putPrintable(out, name);
    *out++ = '\n';
    return out;
}

char* HitLines::jsonLine(char* out, const uint8_t* record, std::string_view path,
                         std::string_view name) const {
    out = put(out, start_);
    out = putJson(out, path);
    out = put(out, ",\"name\":");
    out = putJson(out, name);
    out = put(out, ",\"size\":");
    const std::string_view size = catalogue_->size(record);
    if (isNumber(size)) {
        // Leading zeros would not be JSON.
        const size_t first = std::min(size.find_first_not_of('0'), size.size() - 1);
        out = put(out, size.substr(first));
    } else {
        out = put(out, "null");
    }
    out = put(out, ",\"date\":");
    // The date is written one byte on, leaving room for the opening quote, which is put only when
    // putIsoDate succeeds; on failure out is unchanged and null is written there.
    char* date = out + 1;
    if (putIsoDate(date, catalogue_->date(record))) {
        *out = '"';
        out = date;
        *out++ = '"';
    } else {
        out = put(out, "null");
    }
    return put(out, "}\n");
}

bool HitLines::flush(std::string& error) {
    size_t done = 0;
    // Loops because write may take only part of the buffer; EINTR retries, while a failed or
    // zero-byte write is kept in writeError_ and ends the loop.
    while (done < used_ && writeError_.empty()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, held_.data() + done, used_ - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0)
            writeError_ = std::string("cannot write the hits: ") +
                          (wrote < 0 ? std::strerror(errno) : "nothing written");
        else
            done += static_cast<size_t>(wrote);
    }
    // Reset even after a failure, so held lines are dropped and later adds still find room.
    used_ = 0;
    error = writeError_;
    return writeError_.empty();
}

}  // namespace tool
