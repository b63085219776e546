/*
 * Checks each index tag against the table by working out from the records what the tag should
 * hold. checkTags reads every record once and chooses per tag whether full key entries can be
 * rebuilt or only record numbers compared, gathering an Expected for each tag. compareEntries and
 * compareRecords then merge the sorted expected side with the tag's stored entries. They report
 * differences through a Reporter that caps the messages per tag, and describeKey renders keys for
 * those messages.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/xbase/cdx_tag.h"

namespace platform::xbase::cdx {

namespace {

constexpr size_t kReportsPerTag = 20;

// Expected contents of one tag, gathered from the records.
struct Expected {
    std::vector<uint8_t> entries;   // when keys can be computed
    std::vector<uint32_t> records;  // otherwise, the records that belong
};

// Returns entry indices ordered by the bytes of the whole entry; the stable sort keeps equal
// entries in reading order.
std::vector<uint32_t> sortedOrder(const std::vector<uint8_t>& flat, uint32_t size) {
    std::vector<uint32_t> order(flat.size() / size);
    for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    const uint8_t* base = flat.data();
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return std::memcmp(base + size_t{a} * size, base + size_t{b} * size, size) < 0;
    });
    return order;
}

class Reporter {
  public:
    Reporter(const Tag& tag, std::vector<std::string>& problems) : tag_(tag), problems_(problems) {}
    // Runs when the Reporter leaves scope after its tag's last message, so 25 problems give 20
    // lines plus "5 more problems not listed".
    ~Reporter() {
        if (count_ > kReportsPerTag)
            problems_.push_back("tag " + tag_.definition.name + ": " +
                                std::to_string(count_ - kReportsPerTag) +
                                " more problems not listed");
    }
    void operator()(const std::string& text) {
        if (++count_ <= kReportsPerTag)
            problems_.push_back("tag " + tag_.definition.name + ": " + text);
    }

  private:
    const Tag& tag_;
    std::vector<std::string>& problems_;
    size_t count_ = 0;
};

void compareEntries(const Tag& tag, const Expected& expected, std::vector<std::string>& problems) {
    // size is the whole entry that makeEntry builds, and kl is the key bytes alone, which the
    // UNIQUE tests compare.
    const uint32_t size = tag.keys.entrySize(), kl = tag.keyLength;
    std::vector<uint32_t> order = sortedOrder(expected.entries, size);
    std::vector<const uint8_t*> want;
    for (uint32_t k : order) {
        const uint8_t* e = expected.entries.data() + size_t{k} * size;
        // UNIQUE: only the first record with a key belongs to the tag.
        if (tag.definition.unique && !want.empty() && std::memcmp(want.back(), e, kl) == 0)
            continue;
        want.push_back(e);
    }
    Reporter report(tag, problems);
    size_t w = 0;
    auto missing = [&](const uint8_t* e) {
        report("record " + std::to_string(KeyStore::recordOf(e, kl)) + ": key " +
               describeKey(tag, e) + " is missing");
    };
    const uint8_t* previous = nullptr;
    // A merge with want that assumes forEach yields entries in ascending byte order: smaller
    // expected entries are missing, an equal one is matched, and any other stored entry is
    // reported.
    tag.keys.forEach([&](const uint8_t* have) {
        bool hidden = tag.definition.unique && previous && std::memcmp(previous, have, kl) == 0;
        previous = have;
        if (hidden) return true;  // a later record of a UNIQUE key: kept in memory, not in the file
        while (w < want.size() && std::memcmp(want[w], have, size) < 0) missing(want[w++]);
        if (w < want.size() && std::memcmp(want[w], have, size) == 0) {
            ++w;
        } else {
            report("record " + std::to_string(KeyStore::recordOf(have, kl)) + ": entry " +
                   describeKey(tag, have) + " does not match the record");
        }
        return true;
    });
    while (w < want.size()) missing(want[w++]);
}

void compareRecords(const Tag& tag, Expected& expected, std::vector<std::string>& problems) {
    std::vector<uint32_t> have;
    tag.keys.forEach([&](const uint8_t* e) {
        have.push_back(KeyStore::recordOf(e, tag.keyLength));
        return true;
    });
    std::sort(have.begin(), have.end());
    std::sort(expected.records.begin(), expected.records.end());
    Reporter report(tag, problems);
    size_t h = 0, w = 0;
    while (h < have.size() || w < expected.records.size()) {
        // Both lists are sorted, so this is a merge: with have {1,3} and expected {1,2}, 1
        // matches, 2 is missing and 3 does not belong.
        if (w == expected.records.size() || (h < have.size() && have[h] < expected.records[w])) {
            report("record " + std::to_string(have[h++]) + ": entry does not belong in the tag");
        } else if (h == have.size() || expected.records[w] < have[h]) {
            report("record " + std::to_string(expected.records[w++]) + ": entry is missing");
        } else {
            ++h;
            ++w;
        }
    }
}

}  // namespace

std::string describeKey(const Tag& tag, const uint8_t* key) {
    const uint32_t kl = tag.keyLength;
    char buffer[64];
    if (tag.key && tag.key->keyKind() == KeyKind::Numeric && kl == 8) {
        std::snprintf(buffer, sizeof buffer, "%.15g", decodeNumericKey(key));
        return buffer;
    }
    if (tag.key && tag.key->keyKind() == KeyKind::Integer && kl == 4) {
        const uint32_t u = byte_order::get32be(key);
        // Integer keys are stored big-endian with the sign bit flipped, and flipping it back gives
        // the value, so bytes 80 00 00 05 show as 5.
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(u ^ 0x80000000u));
        return buffer;
    }
    // Trailing pad bytes are dropped, then printable ASCII stays as it is while quotes,
    // backslashes and other bytes become \xNN.
    uint32_t n = kl;
    while (n > 0 && key[n - 1] == tag.pad) --n;
    std::string out = "\"";
    for (uint32_t i = 0; i < n; ++i) {
        if (key[i] >= 0x20 && key[i] < 0x7F && key[i] != '"' && key[i] != '\\') {
            out += static_cast<char>(key[i]);
        } else {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", key[i]);
            out += buffer;
        }
    }
    return out + "\"";
}

void checkTags(const std::vector<std::unique_ptr<Tag>>& tags, const RecordSource& records,
               std::vector<std::string>& problems) {
    // Which tags can be compared with the table at all, and how.
    std::vector<Expected> expected(tags.size());
    // Without a key expression a tag can still be checked by record numbers, if it is not UNIQUE
    // and either has no FOR condition or has a compiled filter.
    std::vector<int> mode(tags.size(), 0);  // 0 skip, 1 full entries, 2 records only
    for (size_t i = 0; i < tags.size(); ++i) {
        const Tag& t = *tags[i];
        if (t.key)
            mode[i] = 1;
        else if (!t.definition.unique && (t.definition.forExpression.empty() || t.filter))
            mode[i] = 2;
    }
    uint32_t recordNumber = 0;
    const uint8_t* record = nullptr;
    std::string key;
    while (records(recordNumber, record)) {
        for (size_t i = 0; i < tags.size(); ++i) {
            const Tag& t = *tags[i];
            EvalContext context{record, recordNumber};
            if (mode[i] == 0 || (t.filter && !t.filter->test(context))) continue;
            if (mode[i] == 2) {
                expected[i].records.push_back(recordNumber);
                continue;
            }
            // The key goes into the reused string and is appended as one fixed-size entry to the
            // flat array that sortedOrder indexes.
            t.key->key(context, t.keyLength, key);
            size_t at = expected[i].entries.size();
            expected[i].entries.resize(at + t.keys.entrySize());
            t.keys.makeEntry(key, recordNumber, expected[i].entries.data() + at);
        }
    }
    for (size_t i = 0; i < tags.size(); ++i) {
        if (mode[i] == 1) compareEntries(*tags[i], expected[i], problems);
        if (mode[i] == 2) compareRecords(*tags[i], expected[i], problems);
    }
}

}  // namespace platform::xbase::cdx
