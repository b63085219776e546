#pragma once
// The working folder's lock (CTL/TALLISK.LCK), taken as tallisk takes it by every
// command that writes the control tables or moves the changer.

#include <string>

namespace tool {

// The exit status of a writing command that finds the lock held by another run.
constexpr int kLockBusy = 75;

// 0 when the lock is held until the tool ends, or when DIR has no CTL folder
// (nothing to guard); otherwise `message` says why and the result is kLockBusy
// (another run holds it) or 2 (it cannot be made or taken).
int lockWorkingFolder(const std::string& dir, std::string& message);

}  // namespace tool
