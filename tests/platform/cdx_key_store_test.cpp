// Key store order: batches sorted by the radix sort, merged into a filled store,
// placed one by one and erased, always against a memcmp sort of the same entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/xbase/cdx_key_store.h"

using platform::xbase::cdx::KeyStore;

namespace {

using Entry = std::vector<uint8_t>;

// Describes one kind of batch: keys of keyLength bytes, count entries per batch, and the function
// that writes each key.
struct Shape {
    const char* name;
    uint32_t keyLength;
    size_t count;
    // The key of the i-th entry made.
    void (*key)(size_t i, std::mt19937& random, uint8_t* out, uint32_t length);
};

void anyBytes(size_t, std::mt19937& random, uint8_t* out, uint32_t length) {
    for (uint32_t k = 0; k < length; ++k) out[k] = static_cast<uint8_t>(random());
}
// Only three distinct keys ('A', 'B' or 'C', padded with blanks), so most entries share a key.
// Their order then depends on the bytes that follow the key in each entry.
void fewKeys(size_t, std::mt19937& random, uint8_t* out, uint32_t length) {
    std::memset(out, ' ', length);
    out[0] = static_cast<uint8_t>('A' + random() % 3);
}
// Long shared prefixes that part at different depths, padded with blanks.
void paths(size_t, std::mt19937& random, uint8_t* out, uint32_t length) {
    static const char* const names[] = {"\\SOFTWARE\\DRIVERS\\VIDEO", "\\SOFTWARE\\DRIVERS\\AUDIO",
                                        "\\SOFTWARE\\DRIVERS", "\\DOCS",
                                        "\\SOFTWARE\\DRIVERS\\VIDEO\\S3"};
    // Draws one of the five names, some of which are prefixes of others.
    const std::string path = names[random() % 5];
    std::memset(out, ' ', length);
    std::memcpy(out, path.data(), std::min<size_t>(path.size(), length));
}
// Writes i big-endian into the last 8 bytes and fills any bytes before them with zeros, so memcmp
// order is i's order. With length 12 and i = 258, out[11] = 2, out[10] = 1, and the rest are 0.
void ascending(size_t i, std::mt19937&, uint8_t* out, uint32_t length) {
    for (uint32_t k = 0; k < length; ++k)
        out[length - 1 - k] = k < 8 ? static_cast<uint8_t>(i >> (8 * k)) : 0;
}
void descending(size_t i, std::mt19937& random, uint8_t* out, uint32_t length) {
    // ~i reverses the order, so each key sorts before the one made before it. The input arrives in
    // strictly falling order.
    ascending(~i, random, out, length);
}
void letters(size_t, std::mt19937& random, uint8_t* out, uint32_t length) {
    for (uint32_t k = 0; k < length; ++k) out[k] = static_cast<uint8_t>('A' + random() % 26);
}

// The shapes cover one-byte and 240-byte keys, input already sorted or reversed, heavy
// duplication, shared prefixes, and batches of 1 and 11 entries.
const Shape kShapes[] = {
    {"one byte", 1, 3000, anyBytes},     {"file names", 12, 20000, letters},
    {"few keys", 12, 5000, fewKeys},     {"paths", 45, 8000, paths},
    {"ascending", 12, 6000, ascending},  {"descending", 8, 6000, descending},
    {"long keys", 240, 2000, anyBytes},  {"small batch", 12, 11, letters},
    {"one entry", 12, 1, letters},       {"wide entries", 20, 5000, fewKeys},
    {"large batch", 12, 70000, letters},  // sorted by two threads
};

std::vector<Entry> contents(const KeyStore& store) {
    std::vector<Entry> out;
    // The callback returns true to keep walking. Each entry is copied at its full entrySize, not
    // only keyLength.
    store.forEach([&](const uint8_t* e) {
        out.emplace_back(e, e + store.entrySize());
        return true;
    });
    return out;
}

// Adds `count` entries made by the shape, with shuffled record numbers from `first`.
void add(KeyStore& store, const Shape& shape, size_t count, uint32_t first, std::mt19937& random,
         std::vector<Entry>& expected) {
    // The record numbers first to first+count-1 are shuffled, so the insertion order differs from
    // record order.
    std::vector<uint32_t> numbers(count);
    for (size_t i = 0; i < count; ++i) numbers[i] = first + static_cast<uint32_t>(i);
    std::shuffle(numbers.begin(), numbers.end(), random);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* slot = store.insertSlot(numbers[i]);
        // Each key is written into the slot the store returns, and the whole entry is then copied
        // as the expected value. The shape's index is first + i, which the ascending and
        // descending shapes depend on.
        shape.key(first + i, random, slot, shape.keyLength);
        expected.emplace_back(slot, slot + store.entrySize());
    }
}

void expectSame(const KeyStore& store, std::vector<Entry> expected, const std::string& where) {
    std::sort(expected.begin(), expected.end());  // bytewise, as memcmp
    EXPECT_EQ(store.size(), expected.size()) << where;
    // The store's walk must equal the sorted copy entry for entry, so its order is memcmp order
    // over whole entries.
    EXPECT_TRUE(contents(store) == expected) << where;
}

TEST(KeyStore, BatchesComeOutInMemcmpOrder) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        // Each shape starts from the same seed, so a failure repeats exactly.
        std::mt19937 random(7);
        KeyStore store(shape.keyLength);
        std::vector<Entry> expected;
        add(store, shape, shape.count, 1, random, expected);
        expectSame(store, expected, "first batch");

        // A large batch merges with what is there; a small one is placed entry by entry.
        const auto total = static_cast<uint32_t>(shape.count);
        // The numbers run on without gaps. For "few keys" (5000), the second batch of 2501 entries
        // takes 5001 to 7501, and the three placed entries take 7502 to 7504.
        add(store, shape, shape.count / 2 + 1, total + 1, random, expected);
        expectSame(store, expected, "merged batch");
        add(store, shape, 3, total + static_cast<uint32_t>(shape.count / 2) + 2, random, expected);
        expectSame(store, expected, "placed entries");

        // Every third entry erased, then looked for.
        std::vector<Entry> kept;
        // expected is still in insertion order here, because expectSame sorts its own copy.
        // Indices 0, 3, 6 and so on are erased, and each must report success and then be absent.
        for (size_t i = 0; i < expected.size(); ++i) {
            if (i % 3 == 0) {
                EXPECT_TRUE(store.erase(expected[i].data()));
                EXPECT_FALSE(store.contains(expected[i].data()));
            } else {
                kept.push_back(expected[i]);
            }
        }
        expectSame(store, kept, "after erasing");
        // ASSERT stops at the first entry the store has lost.
        for (const Entry& e : kept) ASSERT_TRUE(store.contains(e.data()));
    }
}

TEST(KeyStore, MovedFromStoreIsEmptyAndApart) {
    std::mt19937 random(5);
    KeyStore store(12);
    std::vector<Entry> expected, other;
    add(store, kShapes[1], 100, 1, random, expected);  // unsorted batch still pending
    KeyStore moved = std::move(store);
    // The moved-from store must report size 0. Adding to it must leave the moved store's contents
    // untouched.
    EXPECT_EQ(store.size(), 0u);
    add(store, kShapes[1], 5, 1000, random, other);
    expectSame(moved, expected, "moved store");
    expectSame(store, other, "moved-from store");
}

TEST(KeyStore, ClearedStoreTakesANewBatch) {
    std::mt19937 random(3);
    KeyStore store(12);
    std::vector<Entry> expected;
    add(store, kShapes[1], 4000, 1, random, expected);
    // The batch is read out in full before clear. The new batch uses a different shape, with only
    // three distinct keys.
    ASSERT_EQ(contents(store).size(), 4000u);
    store.clear();
    EXPECT_EQ(store.size(), 0u);
    expected.clear();
    add(store, kShapes[2], 4000, 1, random, expected);
    expectSame(store, expected, "after clear");
}

}  // namespace
