#pragma once
// Commands on the catalogue library of the current directory. None of them writes.

#include <string>
#include <vector>

namespace tool {

// Exit status as grep's: 0 found, 1 nothing found, 2 an error.
int findFiles(const std::vector<std::string>& patterns, const std::string& pathPattern, bool json);
// 0, or 2 when the control tables or a catalogue cannot be read.
int listDiscs(bool json);
// 0 the disc matches its catalogue, 1 it differs, 2 it cannot be told.
int verifyDisc(char drive, int discNumber, bool json);

}  // namespace tool
