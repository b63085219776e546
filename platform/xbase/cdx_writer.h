#pragma once
// Writing a whole CDX file from sorted key stores: every tree is bulk built
// (leaves packed left to right, then each interior level), into a temporary file
// beside the target that replaces it only once it is complete and synced. A crash
// or a full disk therefore leaves the previous index in place, never a partial one.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xbase/cdx_key_store.h"

namespace platform::xbase::cdx {

struct TagImage {
    std::string name;  // upper case, at most 10 characters
    std::string keyExpression;
    std::string forExpression;
    uint8_t options = 0;  // unique, candidate, FOR bits; compact + compound are added
    bool descending = false;
    uint8_t pad = ' ';  // byte the trailing count stands for
    const KeyStore* keys = nullptr;
};

// Unless `durable` is false (an index that will be written again, and synced then,
// before anyone relies on it), the file and its folder entry are synced.
bool writeIndexFile(const std::string& path, const std::vector<TagImage>& tags, uint32_t counter,
                    std::string& error, bool durable = true);

}  // namespace platform::xbase::cdx
