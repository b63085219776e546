/*
 * Logical fields read as 1 or 0 through the layout's truth test of their first byte and are
 * written Y or N; other types convert as longs.
 */
#include "data/field_conventions.h"

#include "platform/xbase/layout.h"

namespace data {

int64_t readNumber(FieldValue& field) {
    if (field.type() == 'L') {
        return platform::xbase::layout::logicalIsTrue(static_cast<uint8_t>(field.firstChar()));
    }
    return field.asLong();
}

void writeNumber(FieldValue& field, int64_t value) {
    if (field.type() == 'L') {
        field.assign(value != 0 ? "Y" : "N");
        return;
    }
    field.assignLong(value);
}

}  // namespace data
