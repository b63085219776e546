#pragma once
// The working folder's lock, held by every run that moves the changer or writes the
// control tables: an fcntl write lock on CTL/TALLISK.LCK, taken without waiting.
//
// TODO(lock): stand-in until the shared lock of the program itself is on main; the
// tool should then take that one instead of this copy.

#include <string>

namespace tool {

class FolderLock {
  public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // False with the message to show when another run holds it or it cannot be made.
    bool take(std::string& message);

  private:
    int fd_ = -1;
};

}  // namespace tool
