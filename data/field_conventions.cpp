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

std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string stripBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace data
