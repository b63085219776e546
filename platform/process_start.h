#pragma once
// What a program does before it opens any file: standard descriptors that are safe
// to write, and the one-run-at-a-time lock on a working folder.

#include <string>

namespace platform {

// Opens the null device on any of descriptors 0, 1 and 2 that is closed, so the
// first file the program opens can never become its standard output (a program
// started with `>&-` would otherwise write its log lines into a table). False
// when the null device cannot be opened.
bool keepStandardDescriptorsSafe();

enum class RunLockState {
    Held,      // this process holds the lock until it ends
    Busy,      // another process holds it
    NoFolder,  // the folder meant to hold the lock file does not exist (or is a file)
    Failed,    // the lock file cannot be made or locked; `detail` says why
};

struct RunLock {
    RunLockState state = RunLockState::Failed;
    std::string detail;
};

// An exclusive POSIX (fcntl) write lock on the whole of `lockFile`, made when
// missing and never removed, taken without waiting. fcntl locks, unlike flock on
// some systems, are passed on to the server by NFS and SMB mounts, so they hold
// between machines. The lock lasts until the process ends: its descriptor is never
// closed, as closing any descriptor of the file would drop it, and tables still
// open are written back by static destructors after main returns.
RunLock lockForRun(const std::string& lockFile);

}  // namespace platform
