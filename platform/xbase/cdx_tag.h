#pragma once
// One tag of an open compound index: its definition, compiled expressions and
// entries in memory. Shared by the index and its checker.

#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/cdx_key_store.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/expression.h"

namespace platform::xbase::cdx {

struct Tag {
    TagDefinition definition;
    uint8_t options = 0;
    uint32_t keyLength = 0;
    std::unique_ptr<Expression> key;     // null when the expression cannot be evaluated
    std::unique_ptr<Expression> filter;  // null without FOR (or when it cannot be evaluated)
    uint8_t pad = ' ';
    std::string unmaintainable;       // why keys cannot be computed here; empty if they can
    std::vector<std::string> damage;  // structural problems found when the file was read
    // UNIQUE tags hold every record's entry in memory and write only the first of
    // each key. Read from a file they hold only those first entries ("incomplete")
    // until a rebuild, so they cannot tell who inherits a key its holder gives up.
    bool complete = true;
    KeyStore keys;

    explicit Tag(uint32_t length) : keyLength(length), keys(length) {}
    bool candidate() const { return (options & 0x04) != 0; }
    // Whether the record belongs in the tag and, if so, its key.
    bool keyFor(const uint8_t* record, uint32_t recordNumber, std::string& out) const {
        EvalContext context{record, recordNumber};
        if (filter && !filter->test(context)) return false;
        key->key(context, keyLength, out);
        return true;
    }
};

// Key bytes for a message: numbers decoded, other bytes escaped, blanks trimmed.
std::string describeKey(const Tag& tag, const uint8_t* key);

// Verifies the tags against the table; appends problem lines.
void checkTags(const std::vector<std::unique_ptr<Tag>>& tags, const RecordSource& records,
               std::vector<std::string>& problems);

}  // namespace platform::xbase::cdx
