/*
 * Keeps a compound index's tags in memory, one sorted key store per tag, and writes them back
 * whole through writeIndexFile. The tags come from an existing file (open) or from new definitions
 * (create). insert, insertBatch and update change those stores and set dirty; flush writes the
 * file and raises the counter. Updates stop while any tag is unmaintainable or carries damage
 * notes, and candidate tags are checked for clashing keys before any store changes. rebuild
 * recomputes every tag from a record source and swaps the results in only when no candidate tag
 * clashes. scan walks one tag's keys in its order, and check combines the damage noted at open
 * with what checkTags finds.
 */
#include "platform/xbase/compound_index.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/text.h"
#include "platform/xbase/cdx_format.h"
#include "platform/xbase/cdx_reader.h"
#include "platform/xbase/cdx_tag.h"
#include "platform/xbase/cdx_writer.h"
#include "platform/xbase/expression.h"

namespace platform::xbase {

using cdx::Tag;

// State every operation shares: the index path, the fields and record length the expressions
// compile against, the tags in directory order, the counter written to the file header, and dirty,
// which is set whenever the stores differ from the file.
struct CompoundIndex::Impl {
    std::string path;
    std::vector<FieldLayout> fields;
    uint32_t recordLength = 0;
    std::vector<std::unique_ptr<Tag>> tags;
    uint32_t counter = 0;
    bool dirty = false;

    std::string refusal() const;
    // One unmaintainable or damaged tag blocks the whole index: insert and update refuse, and
    // insertBatch falls back to insert, which then refuses.
    bool blocked() const {
        for (const auto& t : tags)
            if (!t->unmaintainable.empty() || !t->damage.empty()) return true;
        return false;
    }
    const Tag* find(std::string_view name) const;
};

namespace {

// A field at offset 0 is rejected, and every field must end inside the record; the sum is taken in
// 64 bits so it cannot wrap. For example, offset 10 with length 5 in a 14-byte record gives 15 >
// 14, which is rejected.
bool checkFields(const std::vector<FieldLayout>& fields, uint32_t recordLength,
                 std::string& error) {
    for (const FieldLayout& f : fields)
        if (f.offset == 0 || uint64_t{f.offset} + f.length > recordLength) {
            error = "field " + f.name + " lies outside the " + std::to_string(recordLength) +
                    "-byte record";
            return false;
        }
    return true;
}

// Compiles a tag's expressions; on failure says why the tag cannot be maintained.
std::string compileTag(Tag& tag, const std::vector<FieldLayout>& fields) {
    std::string error;
    tag.key = Expression::compile(tag.definition.keyExpression, fields, error);
    if (!tag.key) return "cannot evaluate key expression: " + error;
    if (!tag.definition.forExpression.empty()) {
        tag.filter = Expression::compile(tag.definition.forExpression, fields, error);
        if (!tag.filter) return "cannot evaluate FOR expression: " + error;
        if (tag.filter->type() != ValueType::Logical) return "FOR expression is not logical";
    }
    // Character keys are padded with spaces and other kinds with zero bytes; the writer stores
    // this byte as the one its trailing count stands for.
    tag.pad = tag.key->keyKind() == KeyKind::Character ? ' ' : 0;
    uint32_t natural = tag.key->keyLength();
    // Only non-character keys must match the stored key length exactly; the length of a character
    // key is not compared here.
    if (tag.key->keyKind() != KeyKind::Character && natural != tag.keyLength)
        return "key length " + std::to_string(tag.keyLength) + " does not fit a " +
               std::to_string(natural) + "-byte key of expression " + tag.definition.keyExpression;
    return {};
}

std::string validName(const std::string& name) {
    if (name.empty() || name.size() > 10)
        return "tag name \"" + name + "\" must have 1 to 10 characters";
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return "tag name \"" + name + "\" may hold only letters, digits and _";
    return {};
}

// Each image borrows a pointer to its tag's key store, so the images must be used before the tags
// vector or its stores change.
std::vector<cdx::TagImage> images(const std::vector<std::unique_ptr<Tag>>& tags) {
    std::vector<cdx::TagImage> out;
    for (const auto& t : tags) {
        cdx::TagImage image;
        image.name = t->definition.name;
        image.keyExpression = t->definition.keyExpression;
        image.forExpression = t->definition.forExpression;
        image.options = t->options;
        image.descending = t->definition.descending;
        image.pad = t->pad;
        image.keys = &t->keys;
        out.push_back(std::move(image));
    }
    return out;
}

// A tag as its header describes it, with its expressions compiled; one this engine
// cannot keep up to date says why, and keeps what the checker can still use.
std::unique_ptr<Tag> tagFromHeader(const std::string& name, const cdx::IndexHeader& h,
                                   const std::vector<FieldLayout>& fields) {
    auto tag = std::make_unique<Tag>(h.keyLength);
    tag->definition.name = name;
    tag->definition.keyExpression = h.keyExpression;
    tag->definition.forExpression = h.forExpression;
    tag->definition.unique = (h.options & cdx::kUnique) != 0;
    tag->definition.descending = h.descending;
    tag->options = h.options;
    // A UNIQUE tag read from a file starts incomplete. update then tolerates a missing entry but
    // refuses when it cannot tell which record inherits a key. Only rebuild marks such a tag
    // complete.
    tag->complete = !tag->definition.unique;
    if (!h.collation.empty() || h.signature != 1)
        tag->unmaintainable =
            "collation " +
            (h.collation.empty() ? std::string("other than machine order") : h.collation) +
            " is not supported";
    else if (h.options & cdx::kNullable)
        tag->unmaintainable = "keys on nullable fields are not supported";
    std::string problem = compileTag(*tag, fields);
    // compileTag still runs for a tag that is already unmaintainable, but the collation or
    // nullable reason found first is the one kept.
    if (tag->unmaintainable.empty()) tag->unmaintainable = problem;
    if (!tag->unmaintainable.empty()) {
        // Keys cannot be computed, but a FOR clause may still tell the checker
        // which records belong.
        tag->key.reset();
        std::string ignored;
        // compileTag stops at a failing key before it compiles the FOR clause, so the filter is
        // compiled again here. A filter that is not logical is dropped.
        if (!tag->filter && !h.forExpression.empty())
            tag->filter = Expression::compile(h.forExpression, fields, ignored);
        if (tag->filter && tag->filter->type() != ValueType::Logical) tag->filter.reset();
        // The key may not have compiled, so the pad comes from the header rather than from the key
        // kind: zero under any collation or signature other than machine order, a space otherwise.
        tag->pad = (h.signature != 1 || !h.collation.empty()) ? 0 : ' ';
    }
    return tag;
}

// A record listed twice means an old key was never removed.
void noteRepeatedRecords(std::vector<uint32_t>& records, std::vector<std::string>& tagNotes) {
    uint32_t highest = records.empty() ? 0 : *std::max_element(records.begin(), records.end());
    std::vector<uint8_t> seen;
    // A flag array is used while the highest record number is no more than 16 per record plus
    // 1024. For example, 1000 records with highest 10000 fit under 17024 and use a 10001-byte
    // array, while highest 20000 sorts instead.
    if (highest <= 16 * records.size() + 1024) {
        seen.assign(size_t{highest} + 1, 0);
        for (uint32_t r : records)
            if (seen[r] < 2 && ++seen[r] == 2 && tagNotes.size() < cdx::kMostNotes)
                tagNotes.push_back("record " + std::to_string(r) + " is listed more than once");
    } else {  // sparse record numbers (a damaged file): sort instead
        std::sort(records.begin(), records.end());
        for (size_t i = 1; i < records.size(); ++i)
            if (records[i] == records[i - 1] && (i < 2 || records[i - 2] != records[i]) &&
                tagNotes.size() < cdx::kMostNotes)
                tagNotes.push_back("record " + std::to_string(records[i]) +
                                   " is listed more than once");
    }
}

}  // namespace

std::string CompoundIndex::Impl::refusal() const {
    if (!blocked()) return {};
    // Reasons are joined with "; ", one per tag. A tag's unmaintainable reason wins over its
    // damage, and only the first damage note is quoted.
    std::string why;
    for (const auto& t : tags) {
        std::string reason = t->unmaintainable;
        if (reason.empty() && !t->damage.empty())
            reason = "damaged (" + t->damage.front() + "); rebuild the index";
        if (reason.empty()) continue;
        if (!why.empty()) why += "; ";
        why += "tag " + t->definition.name + ": " + reason;
    }
    return why;
}

const Tag* CompoundIndex::Impl::find(std::string_view name) const {
    // The lookup upper-cases the name and trims trailing spaces, then compares it exactly with the
    // stored names.
    std::string wanted = upperAscii(name);
    while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
    for (const auto& t : tags)
        if (t->definition.name == wanted) return t.get();
    return nullptr;
}

CompoundIndex::CompoundIndex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompoundIndex::~CompoundIndex() = default;

// The state shared by a new and an opened index; null when the fields cannot hold keys.
std::unique_ptr<CompoundIndex::Impl> CompoundIndex::newImpl(const std::string& hostPath,
                                                            const std::vector<FieldLayout>& fields,
                                                            uint32_t recordLength,
                                                            std::string& error) {
    if (!checkFields(fields, recordLength, error)) {
        error = hostPath + ": " + error;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->path = hostPath;
    impl->fields = fields;
    impl->recordLength = recordLength;
    return impl;
}

std::unique_ptr<CompoundIndex> CompoundIndex::create(const std::string& hostPath,
                                                     const std::vector<FieldLayout>& fields,
                                                     uint32_t recordLength,
                                                     const std::vector<TagDefinition>& tags,
                                                     std::string& error) {
    auto impl = newImpl(hostPath, fields, recordLength, error);
    if (!impl) return nullptr;
    for (const TagDefinition& d : tags) {
        // The definition is copied so its name can be upper-cased before validation and storage.
        TagDefinition def = d;
        def.name = upperAscii(def.name);
        std::string problem = validName(def.name);
        // The duplicate check only sees tags accepted earlier in this loop.
        if (problem.empty() && impl->find(def.name)) problem = "tag " + def.name + " defined twice";
        std::unique_ptr<Expression> probe;
        if (problem.empty()) {
            // The probe is compiled only to size the Tag by key length; compileTag compiles the
            // expressions again into the tag itself.
            probe = Expression::compile(def.keyExpression, fields, problem);
            if (probe && (probe->keyLength() == 0 || probe->keyLength() > cdx::kMaxKeyLength))
                problem =
                    "key of " + std::to_string(probe->keyLength()) + " bytes; 1 to 240 allowed";
        }
        if (!problem.empty()) {
            error = hostPath + ": tag " + def.name + ": " + problem;
            return nullptr;
        }
        auto tag = std::make_unique<Tag>(probe->keyLength());
        tag->definition = def;
        // Only the unique and FOR bits are set here; the writer adds the compact and compound
        // bits.
        tag->options = static_cast<uint8_t>((def.unique ? cdx::kUnique : 0) |
                                            (def.forExpression.empty() ? 0 : cdx::kHasFor));
        problem = compileTag(*tag, fields);
        // Both expressions plus two more bytes must fit the header's expression pool.
        if (problem.empty() &&
            def.keyExpression.size() + def.forExpression.size() + 2 > cdx::header::kPoolSize)
            problem = "expressions longer than 510 characters";
        // Every failure returns before anything is written, so an invalid definition leaves the
        // disk untouched.
        if (!problem.empty()) {
            error = hostPath + ": tag " + def.name + ": " + problem;
            return nullptr;
        }
        impl->tags.push_back(std::move(tag));
    }
    // The empty index is written unsynced and left dirty: flush (at close) writes and
    // syncs it, and until then the table itself is no more durable than it.
    if (!cdx::writeIndexFile(hostPath, images(impl->tags), impl->counter, error, false))
        return nullptr;
    impl->dirty = true;
    return std::unique_ptr<CompoundIndex>(new CompoundIndex(std::move(impl)));
}

std::unique_ptr<CompoundIndex> CompoundIndex::open(const std::string& hostPath,
                                                   const std::vector<FieldLayout>& fields,
                                                   uint32_t recordLength, std::string& error) {
    auto impl = newImpl(hostPath, fields, recordLength, error);
    if (!impl) return nullptr;
    cdx::FileReader reader;
    cdx::IndexHeader fileHeader;
    std::vector<cdx::DirectoryEntry> entries;
    std::vector<std::string> notes;
    // The file header at offset 0 locates the tag directory. Directory problems come back as
    // notes, and only hard read errors end the open.
    if (!reader.open(hostPath, error) || !reader.readHeader(0, fileHeader, error) ||
        !reader.readDirectory(fileHeader, entries, notes, error))
        return nullptr;
    impl->counter = fileHeader.counter;
    for (const cdx::DirectoryEntry& entry : entries) {
        cdx::IndexHeader h;
        if (!reader.readHeader(entry.headerOffset, h, error)) return nullptr;
        std::unique_ptr<Tag> tag = tagFromHeader(entry.name, h, fields);
        std::vector<uint32_t> records;
        std::vector<std::string> tagNotes;
        // Every stored entry goes into the tag's store, and its record number is kept for the
        // repeated-record check.
        bool ok = reader.walk(
            h, tag->pad,
            [&](const uint8_t* stored, uint32_t record) {
                tag->keys.insert(stored);
                records.push_back(record);
            },
            tagNotes, error);
        // A failed walk ends the whole open, while notes from the walk only mark the tag as
        // damaged.
        if (!ok) {
            error += " (tag " + entry.name + ")";
            return nullptr;
        }
        noteRepeatedRecords(records, tagNotes);
        for (const std::string& n : tagNotes) tag->damage.push_back(hostPath + ": " + n);
        impl->tags.push_back(std::move(tag));
    }
    for (const std::string& n : notes)
        if (!impl->tags.empty())
            impl->tags.front()->damage.push_back(hostPath + ": tag directory: " + n);
    return std::unique_ptr<CompoundIndex>(new CompoundIndex(std::move(impl)));
}

std::vector<TagDefinition> CompoundIndex::tags() const {
    std::vector<TagDefinition> out;
    for (const auto& t : impl_->tags) out.push_back(t->definition);
    return out;
}

std::string CompoundIndex::readOnlyReason() const {
    return impl_->refusal();
}

namespace {

// A change to one tag, worked out in full before anything is touched.
struct Change {
    Tag* tag;
    bool insert;
    std::vector<uint8_t> entry;
};

Change makeChange(Tag& tag, bool insert, const std::string& key, uint32_t record) {
    Change c{&tag, insert, std::vector<uint8_t>(tag.keys.entrySize())};
    tag.keys.makeEntry(key, record, c.entry.data());
    return c;
}

// Plans adding (key, record) to a tag, honouring UNIQUE and candidate tags.
bool planAdd(Tag& tag, const std::string& key, uint32_t record, std::vector<Change>& plan,
             std::string& error) {
    uint32_t holder = 0;
    // Only candidate tags refuse a key. A key already held by the same record passes, and
    // makeChange is still planned.
    if (tag.candidate() && tag.keys.findKey(key, holder) && holder != record) {
        error = "tag " + tag.definition.name + ": key " +
                cdx::describeKey(tag, reinterpret_cast<const uint8_t*>(key.data())) +
                " of record " + std::to_string(record) + " already belongs to record " +
                std::to_string(holder);
        return false;
    }
    plan.push_back(makeChange(tag, true, key, record));
    return true;
}

// This has no failure path, so every check must be finished before it runs.
void apply(const std::vector<Change>& plan) {
    for (const Change& c : plan) {
        if (c.insert)
            c.tag->keys.insert(c.entry.data());
        else
            c.tag->keys.erase(c.entry.data());
    }
}

}  // namespace

bool CompoundIndex::refusesDuplicates() const {
    return std::any_of(impl_->tags.begin(), impl_->tags.end(),
                       [](const auto& t) { return t->candidate(); });
}

bool CompoundIndex::insert(const uint8_t* record, uint32_t recordNumber, std::string& error) {
    if (impl_->blocked()) {
        error = impl_->path + ": index cannot be updated: " + impl_->refusal();
        return false;
    }
    // Candidate tags may refuse the record; ask them all before any tag changes.
    for (auto& t : impl_->tags) {
        if (!t->candidate()) continue;
        std::vector<Change> plan;
        std::string key;
        if (!t->keyFor(record, recordNumber, key)) continue;
        if (!planAdd(*t, key, recordNumber, plan, error)) {
            error = impl_->path + ": " + error;
            return false;
        }
    }
    // The key goes straight into the tag's batch of new entries.
    const EvalContext context{record, recordNumber};
    // The second pass writes each key straight into the store's insert slot and tests the filter
    // itself instead of using keyFor.
    for (auto& t : impl_->tags)
        if (!t->filter || t->filter->test(context))
            t->key->key(context, t->keyLength, t->keys.insertSlot(recordNumber));
    impl_->dirty = true;
    return true;
}

bool CompoundIndex::insertBatch(const uint8_t* records, uint32_t recordLength, uint32_t firstNumber,
                                uint32_t count, std::string& error) {
    // Blocked or candidate tags need the checks in insert, so records go through it one at a time.
    // A failure part way leaves the earlier records inserted.
    if (impl_->blocked() || refusesDuplicates()) {
        // One at a time, with every check.
        for (uint32_t i = 0; i < count; ++i)
            if (!insert(records + size_t{i} * recordLength, firstNumber + i, error)) return false;
        return true;
    }
    // A tag at a time: its expression, filter and keys stay in cache.
    for (auto& t : impl_->tags) {
        for (uint32_t i = 0; i < count; ++i) {
            const EvalContext context{records + size_t{i} * recordLength, firstNumber + i};
            if (!t->filter || t->filter->test(context))
                t->key->key(context, t->keyLength, t->keys.insertSlot(firstNumber + i));
        }
    }
    impl_->dirty = true;
    return true;
}

bool CompoundIndex::update(const uint8_t* before, const uint8_t* after, uint32_t recordNumber,
                           std::string& error) {
    std::string why = impl_->refusal();
    if (!why.empty()) {
        error = impl_->path + ": index cannot be updated: " + why;
        return false;
    }
    std::vector<Change> plan;
    std::string oldKey, newKey;
    for (auto& t : impl_->tags) {
        bool wasIn = t->keyFor(before, recordNumber, oldKey);
        bool isIn = t->keyFor(after, recordNumber, newKey);
        // A tag is skipped when the record is out of it both before and after, or in it both times
        // with the same key.
        if (wasIn == isIn && (!wasIn || oldKey == newKey)) continue;
        if (wasIn) {
            Change removal = makeChange(*t, false, oldKey, recordNumber);
            uint32_t first = 0, other = 0;
            // contains looks for the exact entry, key and record number together.
            if (t->keys.contains(removal.entry.data())) {
                // In an incomplete UNIQUE tag, this record holds the key and findKeyFrom finds no
                // entry at a later record number. The change is refused because the store cannot
                // say who should take the key. Example: only record 7 holds "AB", and record 7
                // changes its key.
                if (!t->complete && t->keys.findKey(oldKey, first) && first == recordNumber &&
                    !t->keys.findKeyFrom(oldKey, recordNumber + 1, other)) {
                    error = impl_->path + ": UNIQUE tag " + t->definition.name + ": record " +
                            std::to_string(recordNumber) +
                            " gives up its key and the index cannot tell which record inherits "
                            "it; rebuild the index first";
                    return false;
                }
                plan.push_back(std::move(removal));
            } else if (t->complete) {
                error = impl_->path + ": tag " + t->definition.name + " has no entry " +
                        cdx::describeKey(*t, removal.entry.data()) + " for record " +
                        std::to_string(recordNumber) + "; the index is out of date, rebuild it";
                return false;
            }
        }
        if (isIn && !planAdd(*t, newKey, recordNumber, plan, error)) {
            error = impl_->path + ": " + error;
            return false;
        }
    }
    // The plan runs only after every tag has been checked, so a refusal leaves all stores
    // unchanged.
    apply(plan);
    if (!plan.empty()) impl_->dirty = true;
    return true;
}

bool CompoundIndex::rebuild(const RecordSource& records, std::string& error) {
    for (const auto& t : impl_->tags)
        if (!t->unmaintainable.empty()) {
            error = impl_->path + ": index cannot be rebuilt: tag " + t->definition.name + ": " +
                    t->unmaintainable;
            return false;
        }
    // Every tag's entries in one pass over the records, into fresh stores that sort
    // their batch once.
    const size_t n = impl_->tags.size();
    std::vector<cdx::KeyStore> built;
    for (const auto& t : impl_->tags) built.emplace_back(t->keyLength);
    uint32_t recordNumber = 0;
    const uint8_t* record = nullptr;
    // The source fills in the next record number and record pointer, and returns false when there
    // are no more.
    while (records(recordNumber, record)) {
        const EvalContext context{record, recordNumber};
        for (size_t i = 0; i < n; ++i) {
            const Tag& t = *impl_->tags[i];
            if (!t.filter || t.filter->test(context))
                t.key->key(context, t.keyLength, built[i].insertSlot(recordNumber));
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const Tag& t = *impl_->tags[i];
        if (!t.candidate()) continue;
        const uint32_t kl = t.keyLength;
        const uint8_t* previous = nullptr;
        const uint8_t* clash = nullptr;
        // Entries are a key followed by a 4-byte record number, hence the kl+4 stride. previous
        // carries across runs, so neighbours in different runs are compared too.
        built[i].forEachRun([&](const uint8_t* run, uint32_t count) {
            for (const uint8_t* e = run; count-- > 0 && !clash; e += kl + 4) {
                // On a clash, previous keeps the earlier holder, so the error names both records.
                if (previous && std::memcmp(previous, e, kl) == 0)
                    clash = e;
                else
                    previous = e;
            }
        });
        if (clash) {
            error = impl_->path + ": tag " + t.definition.name + ": records " +
                    std::to_string(cdx::KeyStore::recordOf(previous, kl)) + " and " +
                    std::to_string(cdx::KeyStore::recordOf(clash, kl)) + " share the key " +
                    cdx::describeKey(t, clash);
            return false;
        }
    }
    // Stores are replaced only after every candidate check passes; a clash leaves the old stores
    // and damage as they were.
    for (size_t i = 0; i < n; ++i) {
        impl_->tags[i]->keys = std::move(built[i]);
        impl_->tags[i]->damage.clear();
        impl_->tags[i]->complete = true;
    }
    impl_->dirty = true;
    return true;
}

bool CompoundIndex::flush(std::string& error) {
    if (!impl_->dirty) return true;
    // The file gets counter+1, but the counter rises only after the write succeeds. A failed flush
    // stays dirty, and a retry writes the same number.
    if (!cdx::writeIndexFile(impl_->path, images(impl_->tags), impl_->counter + 1, error))
        return false;
    ++impl_->counter;
    impl_->dirty = false;
    return true;
}

bool CompoundIndex::scan(std::string_view tag, const KeyVisitor& visit, std::string& error) const {
    const Tag* t = impl_->find(tag);
    if (!t) {
        error = impl_->path + ": no tag " + std::string(tag);
        return false;
    }
    const uint32_t kl = t->keyLength;
    // The visitor returns whether to go on; the key view is the stored key bytes, kl long.
    auto emit = [&](const uint8_t* e) {
        return visit(std::string_view(reinterpret_cast<const char*>(e), kl),
                     cdx::KeyStore::recordOf(e, kl));
    };
    if (!t->definition.unique) {
        t->keys.forEach(emit, t->definition.descending);
        return true;
    }
    // UNIQUE: the first record of each key only; walking backwards that is the
    // last entry met before the key changes.
    const uint8_t* held = nullptr;
    bool going = t->keys.forEach(
        [&](const uint8_t* e) {
            bool sameKey = held && std::memcmp(held, e, kl) == 0;
            if (!t->definition.descending) {
                held = e;
                return sameKey || emit(e);
            }
            if (held && !sameKey && !emit(held)) return false;
            held = e;
            return true;
        },
        t->definition.descending);
    // The held entry is emitted only if the visitor never asked to stop, and its answer is
    // ignored. scan reports success either way.
    if (going && held && t->definition.descending) emit(held);
    return true;
}

bool CompoundIndex::check(const RecordSource& records, std::vector<std::string>& problems) const {
    size_t before = problems.size();
    for (const auto& t : impl_->tags)
        for (const std::string& d : t->damage)
            problems.push_back("tag " + t->definition.name + ": " + d);
    cdx::checkTags(impl_->tags, records, problems);
    // The check passes only when neither the stored damage nor checkTags added a problem.
    return problems.size() == before;
}

}  // namespace platform::xbase
