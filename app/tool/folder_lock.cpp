#include "app/tool/folder_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/tool/library.h"

namespace tool {

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool FolderLock::take(std::string& message) {
    const std::string path = hostPath("CTL\\TALLISK.LCK");
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        message = path + ": cannot open the lock file: " + std::strerror(errno);
        return false;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_SETLK, &lock) == 0) return true;
    if (errno == EACCES || errno == EAGAIN)
        message =
            "Another Tallisk run is using this working folder (CTL/TALLISK.LCK is locked); try "
            "again when it has finished.";
    else
        message = path + ": cannot lock: " + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return false;
}

}  // namespace tool
