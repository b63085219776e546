#include "platform/dos/short_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <string_view>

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

// The names of one directory, by open addressing in one block: short names are made for
// every directory a walk lists, and a node per name would cost more than the rest.
class NameTable {
  public:
    explicit NameTable(size_t names) {
        size_t slots = 16;
        while (slots < 2 * names + 2) slots *= 2;
        keys_.resize(slots);
        values_.resize(slots);
        mask_ = slots - 1;
    }
    // The slot of `name` (never empty), made when missing; true when it was made.
    std::pair<size_t, bool> insert(std::string_view name) {
        if (2 * (count_ + 1) > keys_.size()) grow();
        size_t slot = std::hash<std::string_view>()(name) & mask_;
        while (!keys_[slot].empty()) {
            if (keys_[slot] == name) return {slot, false};
            slot = (slot + 1) & mask_;
        }
        keys_[slot] = name;
        ++count_;
        return {slot, true};
    }
    unsigned& value(size_t slot) { return values_[slot]; }

  private:
    void grow() {
        std::vector<std::string> keys = std::move(keys_);
        std::vector<unsigned> values = std::move(values_);
        *this = NameTable(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            if (!keys[i].empty()) values_[insert(keys[i]).first] = values[i];
    }

    std::vector<std::string> keys_;
    std::vector<unsigned> values_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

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
    // A fixed processing order keeps the ~N numbers the same from run to run. Listings come
    // in that order already.
    std::vector<size_t> order(hostNames.size());
    std::iota(order.begin(), order.end(), 0);
    if (!std::is_sorted(hostNames.begin(), hostNames.end()))
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return hostNames[a] < hostNames[b]; });

    std::vector<std::string> result(hostNames.size());
    std::vector<std::string> converted(hostNames.size());
    NameTable used(hostNames.size());
    for (size_t i : order) {
        bool lossy = false;
        converted[i] = toDosCharacters(hostNames[i], lossy);
        if (!lossy && isValidShortName(converted[i]) && used.insert(converted[i]).second)
            result[i] = converted[i];
    }
    // Names used once stay used, so each basis goes on from its last number: thousands of
    // names sharing a basis would otherwise try every number again.
    NameTable nextNumber(hostNames.size());
    std::string key, candidate;
    for (size_t i : order) {
        if (!result[i].empty()) continue;
        Basis basis = shortNameBasis(converted[i]);
        key.assign(basis.name).append(1, '.').append(basis.extension);
        unsigned& next = nextNumber.value(nextNumber.insert(key).first);
        for (unsigned n = std::max(next, 1u);; ++n) {
            char tail[16];
            int tailLength = std::snprintf(tail, sizeof tail, "~%u", n);
            candidate.assign(basis.name, 0, kNameLength - static_cast<size_t>(tailLength));
            candidate.append(tail, static_cast<size_t>(tailLength));
            if (!basis.extension.empty()) candidate.append(1, '.').append(basis.extension);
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
