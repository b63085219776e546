/*
 * Turns DOS path text into the pieces that searches and path mapping use. splitDrive takes off an
 * optional "X:" prefix, and splitComponents cuts on either kind of slash. parseSearchPath combines
 * the two: it upper-cases the components, applies "." and "..", and refuses what DOS would refuse.
 */
#include "platform/dos/dos_path.h"

#include "platform/dos/code_page.h"
#include "platform/dos/short_names.h"

namespace platform::dos {
namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A file pattern DOS accepts: name part up to 8, extension up to 3, wildcards allowed.
bool isValidFilePattern(std::string_view pattern) {
    if (pattern.empty()) return false;
    size_t dot = pattern.find('.');
    std::string_view base = pattern.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? "" : pattern.substr(dot + 1);
    return base.size() <= 8 && extension.size() <= 3 &&
           extension.find('.') == std::string_view::npos;
}

}  // namespace

char splitDrive(std::string_view path, std::string_view& rest) {
    rest = path;
    // Both a letter and a colon are needed: "1:X" or a bare "E" give 0 and leave `rest` as the
    // whole path.
    if (path.size() < 2 || path[1] != ':' || !isAsciiLetter(path[0])) return 0;
    rest = path.substr(2);
    return dosUpperChar(path[0]);
}

std::vector<std::string> splitComponents(std::string_view path) {
    std::vector<std::string> components;
    size_t start = 0;
    // Running to i == size flushes the last component even without a trailing separator; i > start
    // drops empty runs, so "\DATA\X" gives DATA, X.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isSeparator(path[i])) continue;
        if (i > start) components.emplace_back(path.substr(start, i - start));
        start = i + 1;
    }
    return components;
}

std::optional<SearchPath> parseSearchPath(std::string_view pattern) {
    SearchPath result;
    std::string_view rest;
    result.drive = splitDrive(pattern, rest);
    // A trailing separator means an empty file part. Refusing it here also guarantees that
    // splitComponents returns at least one component for back() below.
    if (rest.empty() || isSeparator(rest.back())) return std::nullopt;
    // Doubled separators are refused here, because splitComponents would silently drop the empty
    // component between them.
    for (size_t i = 1; i < rest.size(); ++i)
        if (isSeparator(rest[i]) && isSeparator(rest[i - 1])) return std::nullopt;

    std::vector<std::string> components = splitComponents(rest);
    result.filePattern = dosUpper(components.back());
    components.pop_back();
    if (!isValidFilePattern(result.filePattern)) return std::nullopt;

    size_t pathLength = 0;
    for (const std::string& component : components) {
        if (component == ".") continue;
        // "E:\DATA\..\..\*.*" pushes DATA, pops it, then meets ".." with nothing left and is
        // refused.
        if (component == "..") {
            if (result.directories.empty()) return std::nullopt;
            result.directories.pop_back();
            continue;
        }
        std::string upper = dosUpper(component);
        if (!isValidShortName(upper)) return std::nullopt;
        result.directories.push_back(upper);
    }
    // Counts one backslash per directory after "." and ".." are applied: "\DATA\2001" is 5 + 5 =
    // 10, against the 64 limit.
    for (const std::string& directory : result.directories) pathLength += 1 + directory.size();
    if (pathLength > kMaxDirectoryPath) return std::nullopt;
    return result;
}

}  // namespace platform::dos
