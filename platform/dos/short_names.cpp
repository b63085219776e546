#include "platform/dos/short_names.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <numeric>
#include <string_view>

#include "platform/dos/code_page.h"
#include "platform/text.h"

namespace platform::dos {
namespace {

constexpr size_t kNameLength = 8;
constexpr size_t kExtensionLength = 3;

bool isAllowedCharacter(char c) {
    static constexpr auto kAllowed = [] {
        std::array<bool, 256> table{};
        for (int i = 0x80; i < 0xFF; ++i) table[i] = true;  // 0xFF is the code page's blank
        for (int i = 'A'; i <= 'Z'; ++i) table[i] = true;
        for (int i = '0'; i <= '9'; ++i) table[i] = true;
        for (char symbol : std::string_view("!#$%&'()-@^_`{}~"))
            table[static_cast<uint8_t>(symbol)] = true;
        return table;
    }();
    return kAllowed[static_cast<uint8_t>(c)];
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

// Step two of the VFAT rule: the name a tail is added to. Blanks and leading dots go, the
// last remaining dot starts the extension, other dots go, characters DOS does not allow
// become '_'.
Basis shortNameBasis(std::string_view dosCharacters) {
    auto allowed = [](char c) { return isAllowedCharacter(c) ? c : '_'; };
    size_t start = 0;
    while (start < dosCharacters.size() &&
           (dosCharacters[start] == ' ' || dosCharacters[start] == '.'))
        ++start;
    size_t lastDot = dosCharacters.rfind('.');
    if (lastDot != std::string_view::npos && lastDot < start) lastDot = std::string_view::npos;
    Basis basis;
    if (lastDot != std::string_view::npos) {
        for (char c : dosCharacters.substr(lastDot + 1)) {
            if (c == ' ') continue;
            if (basis.extension.size() == kExtensionLength) break;
            basis.extension += allowed(c);
        }
    }
    size_t end = lastDot == std::string_view::npos ? dosCharacters.size() : lastDot;
    for (char c : dosCharacters.substr(start, end - start)) {
        if (c == ' ' || c == '.') continue;
        if (basis.name.size() == kNameLength) break;
        basis.name += allowed(c);
    }
    if (basis.name.empty()) basis.name = "_";
    return basis;
}

// The names of one directory by open addressing, in one block: short names are made for
// every directory a walk lists, and a node per name would cost more than the rest. Holds
// views: the caller keeps the text of every name it inserted.
class NameTable {
  public:
    explicit NameTable(size_t names) {
        size_t size = 16;
        while (size < 2 * names + 2) size *= 2;
        slots_.resize(size);
    }
    // The slot of `name` (never empty), made when missing; true when it was made.
    std::pair<size_t, bool> insert(std::string_view name) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        const size_t mask = slots_.size() - 1;
        size_t slot = std::hash<std::string_view>()(name) & mask;
        while (!slots_[slot].key.empty()) {
            if (slots_[slot].key == name) return {slot, false};
            slot = (slot + 1) & mask;
        }
        slots_[slot].key = name;
        ++count_;
        return {slot, true};
    }
    unsigned& value(size_t slot) { return slots_[slot].value; }

  private:
    struct Slot {
        std::string_view key;
        unsigned value = 0;
    };
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        count_ = 0;
        for (const Slot& slot : old)
            if (!slot.key.empty()) value(insert(slot.key).first) = slot.value;
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace

std::string isoDosName(std::string_view identifier) {
    std::string_view id = identifier.substr(0, identifier.find(';'));
    if (!id.empty() && id.back() == '.') id.remove_suffix(1);
    if (!id.empty() && id.front() == '.') id.remove_prefix(1);
    size_t dot = id.find('.');
    std::string name(trimRight(dosUpper(id.substr(0, dot).substr(0, kNameLength))));
    if (dot == std::string_view::npos) return name;
    std::string_view rest = id.substr(dot + 1);
    std::string extension(
        trimRight(dosUpper(rest.substr(0, rest.find('.')).substr(0, kExtensionLength))));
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
    const size_t count = hostNames.size();
    // A fixed processing order keeps the ~N numbers the same from run to run. Listings come
    // in that order already.
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    if (!std::is_sorted(hostNames.begin(), hostNames.end()))
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return hostNames[a] < hostNames[b]; });

    // `used` holds views of `result`, which is sized once and whose kept names never change.
    std::vector<std::string> result(count);
    std::vector<std::string> converted(count);
    NameTable used(count);
    for (size_t i : order) {
        bool lossy = false;
        converted[i] = toDosCharacters(hostNames[i], lossy);
        if (lossy || !isValidShortName(converted[i])) continue;
        result[i] = converted[i];
        if (!used.insert(result[i]).second) result[i].clear();
    }
    // Names used once stay used, so each basis goes on from its last number: thousands of
    // names sharing a basis would otherwise try every number again.
    std::vector<std::string> bases;
    bases.reserve(count);  // never moved: `nextNumber` holds views of them
    NameTable nextNumber(count);
    for (size_t i : order) {
        if (!result[i].empty()) continue;
        Basis basis = shortNameBasis(converted[i]);
        bases.push_back(basis.name + "." + basis.extension);
        auto [slot, made] = nextNumber.insert(bases.back());
        if (!made) bases.pop_back();
        unsigned& next = nextNumber.value(slot);
        std::string& candidate = result[i];
        for (unsigned n = std::max(next, 1u);; ++n) {
            char tail[16] = "~";
            auto tailLength =
                static_cast<size_t>(std::to_chars(tail + 1, std::end(tail), n).ptr - tail);
            candidate.assign(basis.name, 0, kNameLength - tailLength).append(tail, tailLength);
            if (!basis.extension.empty()) candidate.append(1, '.').append(basis.extension);
            if (used.insert(candidate).second) {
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
