#pragma once
// DOS 8.3 names: what a CD-ROM's ISO 9660 identifiers and a host folder's long names look
// like to DOS, DOS wildcard matching, and the order a mastering tool sorts names in.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

// The DOS name of an ISO 9660 file identifier ("README.TXT;1" -> "README.TXT",
// "NOEXT.;1" -> "NOEXT"); longer, lower-case or dotted identifiers are cut to 8.3 and
// upper-cased the way the DOS CD-ROM redirector does. Empty when nothing is left.
std::string isoDosName(std::string_view identifier);

// Short names (Windows/VFAT style, "~N" tails) for all names of one host directory, in
// the order given. The result does not depend on the order of `hostNames`.
std::vector<std::string> shortNames(const std::vector<std::string>& hostNames);

// True for a well-formed DOS name: 1-8 name characters, optionally a dot and 1-3 extension
// characters, all of them allowed in DOS file names (code page bytes 0x80 and up included).
bool isValidShortName(std::string_view name);

// The 11 bytes of a directory entry's name: name part and extension, upper-cased and padded
// with blanks ("README.TXT" -> "README  TXT"); "." and ".." as they are, padded.
using PaddedName = std::array<char, 11>;
PaddedName paddedName(std::string_view name);

// Disc order: name part then extension, each padded with blanks, compared byte by byte.
bool dosOrderLess(std::string_view a, std::string_view b);

// A DOS wildcard pattern such as "*.*", "*.TXT", "A?.DAT", made ready once for all the names
// of a search; letters compare without regard to case. "*.*" matches every name, "." and
// ".." included. What follows '*' in a part is ignored, as DOS does.
class DosPattern {
  public:
    explicit DosPattern(std::string_view pattern);
    bool matches(const PaddedName& name) const;
    bool matchesEverything() const { return everything_; }

  private:
    PaddedName wanted_{};
    bool everything_ = false;
};

// One name against one pattern (see DosPattern).
bool matchesPattern(std::string_view name, std::string_view pattern);

}  // namespace platform::dos
