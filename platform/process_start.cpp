#include "platform/process_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool keepStandardDescriptorsSafe() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one: those below it are open.
        const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened < 0) return false;
        if (opened != descriptor) {
            const bool moved = ::dup2(opened, descriptor) == descriptor;
            ::close(opened);
            if (!moved) return false;
        }
    }
    return true;
}

RunLock lockForRun(const std::string& lockFile) {
    // No following a link: the lock file is ours, a plain file in the folder.
    const int descriptor =
        ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    if (descriptor < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return {RunLockState::NoFolder, {}};
        return {RunLockState::Failed, std::strerror(error)};
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return {RunLockState::Failed, "not a regular file"};
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;  // to the end, however the file grows
    if (::fcntl(descriptor, F_SETLK, &whole) == 0) return {RunLockState::Held, {}};
    const int error = errno;
    ::close(descriptor);
    if (error == EACCES || error == EAGAIN) return {RunLockState::Busy, {}};
    return {RunLockState::Failed, std::strerror(error)};
}

}  // namespace platform
