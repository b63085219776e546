#pragma once
// DOS 8.3 names: what a CD-ROM's ISO 9660 identifiers and a host folder's long names look
// like to DOS, DOS wildcard matching, and the order a mastering tool sorts names in.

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

// Disc order: name part then extension, each padded with blanks, compared byte by byte.
bool dosOrderLess(std::string_view a, std::string_view b);

// DOS wildcard match of an entry name against a pattern such as "*.*", "*.TXT", "A?.DAT";
// letters compare without regard to case. "*.*" matches every name, "." and ".." included.
bool matchesPattern(std::string_view name, std::string_view pattern);

}  // namespace platform::dos
