#pragma once
// One fuzz input as a table with its memo and index files: the input is split,
// written to a scratch folder, opened and read in every way the engine offers,
// and, when the table accepts writes, appended to, changed and packed.
//
// Input: 2 bytes LE table length, 2 bytes LE memo length, then the table bytes,
// the memo bytes and the index bytes (the rest).

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/xbase/table.h"
#include "platform/xbase/table_reader.h"

namespace xbase_fuzz {

inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/tallisk-fuzz-XXXXXX"
                                                            : "/tmp/tallisk-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
}

inline void removeScratch() {
    for (const char* name :
         {"T.DBF", "T.FPT", "T.CDX", "T.DBF~pack", "T.DBF~new", "T.FPT~new", "T.CDX~new"})
        unlink((scratchFolder() + "/" + name).c_str());
}

inline void exercise(const uint8_t* data, size_t size) {
    using namespace platform::xbase;
    if (size < 4) return;
    size_t tableSize = data[0] | data[1] << 8, memoSize = data[2] | data[3] << 8;
    data += 4, size -= 4;
    tableSize = std::min(tableSize, size);
    memoSize = std::min(memoSize, size - tableSize);
    const std::string folder = scratchFolder() + "/";
    removeScratch();
    writeFile(folder + "T.DBF", data, tableSize);
    writeFile(folder + "T.FPT", data + tableSize, memoSize);
    writeFile(folder + "T.CDX", data + tableSize + memoSize, size - tableSize - memoSize);

    std::string error;
    // A lookup in a tag reads the index by itself, whatever state the table is in.
    const auto seekAll = [&](const std::string& tag) {
        uint32_t visits = 0;
        const std::vector<std::string> prefixes{"", "A", "F1", "README", "\xff", "a"};
        seekTag(
            folder + "T.DBF", tag, prefixes,
            [&](std::string_view, uint32_t) { return ++visits < 20000; }, error);
    };
    seekAll("FILENAME");

    OpenOptions options;
    options.unannouncedIndex = true;
    std::unique_ptr<Table> table = Table::open(folder + "T.DBF", options, error);
    if (!table) return;
    std::vector<uint8_t> record(table->recordLength());
    std::string memo;
    const uint32_t records = std::min<uint32_t>(table->recordCount(), 2000);
    for (uint32_t n = 1; n <= records; ++n) {
        if (!table->read(n, record.data(), error)) break;
        for (const FieldLayout& field : table->fields())
            if (Table::isMemoField(field)) table->readMemo(field, record.data(), memo, error);
    }
    if (CompoundIndex* index = table->index()) {
        for (const TagDefinition& tag : index->tags()) {
            uint32_t visits = 0;
            index->scan(
                tag.name, [&](std::string_view, uint32_t) { return ++visits < 20000; }, error);
            seekAll(tag.name);
        }
    }
    std::vector<std::string> problems;
    table->check(problems);
    if (!table->readOnlyReason().empty()) return;
    table->blankRecord(record.data());
    for (const FieldLayout& field : table->fields())
        if (Table::isMemoField(field)) table->writeMemo(field, record.data(), "fuzz memo", error);
    table->append(record.data(), error);
    if (table->read(1, record.data(), error)) {
        record[0] = '*';
        table->write(1, record.data(), error);
    }
    table->pack(error);
    table->close(error);
    removeScratch();
}

}  // namespace xbase_fuzz
