#pragma once
// How every part of the program reads and writes values in table fields: numbers
// (logical fields stand for 1 and 0) and texts stripped of their padding.

#include <cstdint>
#include <string>
#include <string_view>

#include "data/xbase_engine.h"

namespace data {

// Numbers in fields: logical fields hold Y/N, every other type decimal text.
int64_t readNumber(FieldValue& field);
void writeNumber(FieldValue& field, int64_t value);

}  // namespace data
