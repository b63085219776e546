#include "platform/dos/short_names.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/code_page.h"

namespace platform::dos {
namespace {

constexpr size_t kNameLength = 8;
constexpr size_t kExtensionLength = 3;

bool isAllowedCharacter(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return byte != 0xFF;  // 0xFF is the code page's blank
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

std::string trimTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The wildcard template of a pattern part: '*' fills the rest with '?', blanks pad.
void templatePart(std::string_view part, char* out, size_t width) {
    size_t filled = 0;
    for (char c : part) {
        if (filled == width) break;
        if (c == '*') {
            std::fill(out + filled, out + width, '?');
            return;
        }
        out[filled++] = dosUpperChar(c);
    }
    std::fill(out + filled, out + width, ' ');
}

struct Basis {
    std::string name, extension;
};

// Step two of the VFAT rule: the name a tail is added to.
Basis shortNameBasis(std::string_view dosCharacters) {
    std::string cleaned;
    for (char c : dosCharacters) {
        if (c == ' ') continue;
        cleaned += (c == '.' || isAllowedCharacter(c)) ? c : '_';
    }
    size_t firstKept = cleaned.find_first_not_of('.');
    cleaned.erase(0, firstKept == std::string::npos ? cleaned.size() : firstKept);
    Basis basis;
    size_t lastDot = cleaned.rfind('.');
    if (lastDot != std::string::npos) {
        basis.extension = cleaned.substr(lastDot + 1, kExtensionLength);
        cleaned.erase(lastDot);
    }
    std::erase(cleaned, '.');
    basis.name = cleaned.substr(0, kNameLength);
    if (basis.name.empty()) basis.name = "_";
    return basis;
}

}  // namespace

std::string isoDosName(std::string_view identifier) {
    std::string_view id = identifier.substr(0, identifier.find(';'));
    if (!id.empty() && id.back() == '.') id.remove_suffix(1);
    if (!id.empty() && id.front() == '.') id.remove_prefix(1);
    size_t dot = id.find('.');
    std::string name = trimTrailingBlanks(dosUpper(id.substr(0, dot).substr(0, kNameLength)));
    if (dot == std::string_view::npos) return name;
    std::string_view rest = id.substr(dot + 1);
    std::string extension =
        trimTrailingBlanks(dosUpper(rest.substr(0, rest.find('.')).substr(0, kExtensionLength)));
    return extension.empty() ? name : name + "." + extension;
}

bool isValidShortName(std::string_view name) {
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > kNameLength) return false;
    if (dot != std::string_view::npos) {
        std::string_view extension = name.substr(dot + 1);
        if (extension.empty() || extension.size() > kExtensionLength) return false;
        if (!std::all_of(extension.begin(), extension.end(), isAllowedCharacter)) return false;
    }
    return std::all_of(base.begin(), base.end(), isAllowedCharacter);
}

std::vector<std::string> shortNames(const std::vector<std::string>& hostNames) {
    // A fixed processing order keeps the ~N numbers the same from run to run.
    std::vector<size_t> order(hostNames.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return hostNames[a] < hostNames[b]; });

    std::vector<std::string> result(hostNames.size());
    std::vector<std::string> converted(hostNames.size());
    std::unordered_set<std::string> used;
    for (size_t i : order) {
        bool lossy = false;
        converted[i] = toDosCharacters(hostNames[i], lossy);
        if (!lossy && isValidShortName(converted[i]) && used.insert(converted[i]).second)
            result[i] = converted[i];
    }
    // Names used once stay used, so each basis goes on from its last number: thousands of
    // names sharing a basis would otherwise try every number again.
    std::unordered_map<std::string, unsigned> nextNumber;
    for (size_t i : order) {
        if (!result[i].empty()) continue;
        Basis basis = shortNameBasis(converted[i]);
        unsigned& next = nextNumber[basis.name + "." + basis.extension];
        for (unsigned n = std::max(next, 1u);; ++n) {
            std::string tail = "~" + std::to_string(n);
            std::string candidate = basis.name.substr(0, kNameLength - tail.size()) + tail;
            if (!basis.extension.empty()) candidate += "." + basis.extension;
            if (used.insert(candidate).second) {
                result[i] = candidate;
                next = n + 1;
                break;
            }
        }
    }
    return result;
}

PaddedName paddedName(std::string_view name) {
    PaddedName padded;
    padded.fill(' ');
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), padded.begin());
        return padded;
    }
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot).substr(0, kNameLength);
    std::string_view extension =
        dot == std::string_view::npos ? "" : name.substr(dot + 1).substr(0, kExtensionLength);
    std::transform(base.begin(), base.end(), padded.begin(), dosUpperChar);
    std::transform(extension.begin(), extension.end(), padded.begin() + kNameLength, dosUpperChar);
    return padded;
}

bool dosOrderLess(std::string_view a, std::string_view b) {
    PaddedName left = paddedName(a), right = paddedName(b);
    return std::memcmp(left.data(), right.data(), left.size()) < 0;  // unsigned bytes
}

DosPattern::DosPattern(std::string_view pattern) {
    size_t dot = pattern.find('.');
    templatePart(pattern.substr(0, dot), wanted_.data(), kNameLength);
    templatePart(dot == std::string_view::npos ? "" : pattern.substr(dot + 1),
                 wanted_.data() + kNameLength, kExtensionLength);
    everything_ = std::all_of(wanted_.begin(), wanted_.end(), [](char c) { return c == '?'; });
}

bool DosPattern::matches(const PaddedName& name) const {
    if (everything_) return true;
    for (size_t i = 0; i < wanted_.size(); ++i)
        if (wanted_[i] != '?' && wanted_[i] != name[i]) return false;
    return true;
}

bool matchesPattern(std::string_view name, std::string_view pattern) {
    return DosPattern(pattern).matches(paddedName(name));
}

}  // namespace platform::dos
