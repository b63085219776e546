/*
 * Resolves a drive letter from a comma-separated list of "letter=path" entries. drivePath scans
 * every entry, so a later entry for a letter replaces an earlier one. mappedDrive feeds it the
 * environment variable on each call.
 */
#include "platform/dos/drive_map.h"

#include <cstdlib>

#include "platform/dos/code_page.h"
#include "platform/dos/dos.h"

namespace platform::dos {
namespace {

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> drivePath(std::string_view mapping, char letter) {
    std::optional<std::string> found;
    char wanted = dosUpperChar(letter);
    // For 'e', the mapping "E=/a, e = /b" gives "/b": blanks are trimmed and letters compared
    // upper-cased.
    while (!mapping.empty()) {
        size_t comma = mapping.find(',');
        std::string_view entry = mapping.substr(0, comma);
        // The last entry empties `mapping` to end the loop; mapping advances before the '=' check,
        // so skipping an entry cannot loop.
        mapping = comma == std::string_view::npos ? "" : mapping.substr(comma + 1);
        size_t equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view name = trimBlanks(entry.substr(0, equals));
        std::string_view path = trimBlanks(entry.substr(equals + 1));
        if (name.size() == 1 && dosUpperChar(name[0]) == wanted && !path.empty())
            found = std::string(path);
    }
    return found;
}

std::optional<std::string> mappedDrive(char letter) {
    const char* mapping = std::getenv(kDriveMappingVariable);
    // An unset variable means no letter is mapped, so every drive is not ready.
    if (mapping == nullptr) return std::nullopt;
    return drivePath(mapping, letter);
}

}  // namespace platform::dos
