/*
 * Carries out the FileSystem calls with the operating system's positional calls, and keeps a
 * process-wide pointer to the file system in use. FileSystemOverride swaps that pointer for its
 * own lifetime and puts the old one back when it is destroyed. fileSystem() reads the pointer.
 * writeFully and readFully loop over any FileSystem's write and read until the whole range is
 * done, so a test's replacement gets the same retry handling as the real calls.
 */
#include "platform/xbase/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace platform::xbase {

int PosixFileSystem::open(const std::string& path, int flags, mode_t mode) {
    int fd;
    // Only open is retried here when a signal interrupts it; read and write return the raw result,
    // and the loops below retry those.
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t PosixFileSystem::read(int fd, void* buffer, size_t length, off_t offset) {
    return ::pread(fd, buffer, length, offset);
}

ssize_t PosixFileSystem::write(int fd, const void* buffer, size_t length, off_t offset) {
    return ::pwrite(fd, buffer, length, offset);
}

int PosixFileSystem::truncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}

int PosixFileSystem::sync(int fd) {
    return ::fsync(fd);
}

int PosixFileSystem::close(int fd) {
    return ::close(fd);
}

int PosixFileSystem::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}

int PosixFileSystem::unlink(const std::string& path) {
    return ::unlink(path.c_str());
}

int PosixFileSystem::syncFolder(const std::string& folder) {
    // An empty folder, which folderOf gives for a bare name, means the current directory;
    // O_DIRECTORY makes the open fail unless the path names a directory.
    const int fd = open(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int synced = ::fsync(fd);
    // fsync's errno is kept across close, so the caller sees why the sync failed and not what
    // close left behind.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

namespace {

FileSystem& posix() {
    // Never freed: tables may close during static destruction.
    static auto* files = new PosixFileSystem();
    return *files;
}

std::atomic<FileSystem*>& current() {
    // Starts at the POSIX file system; being atomic, it can be read while an override exchanges
    // it.
    static std::atomic<FileSystem*> files{&posix()};
    return files;
}

}  // namespace

FileSystem& fileSystem() {
    return *current().load(std::memory_order_acquire);
}

FileSystemOverride::FileSystemOverride(FileSystem& replacement)
    : previous_(current().exchange(&replacement)) {}

FileSystemOverride::~FileSystemOverride() {
    // Puts back whatever was in place when this override was made, so nested overrides must end in
    // reverse order.
    current().store(previous_);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // The slash is kept: "a/b.dbf" gives "a/", and "b.dbf" gives "".
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeFully(FileSystem& files, int fd, const void* buffer, size_t length, off_t offset) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t put = files.write(fd, in, length, offset);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that moves no bytes would loop forever, so it becomes a failure with EIO.
            if (put == 0) errno = EIO;
            return false;
        }
        in += put;
        offset += put;
        length -= static_cast<size_t>(put);
    }
    return true;
}

bool readFully(FileSystem& files, int fd, void* buffer, size_t length, off_t offset) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t got = files.read(fd, out, length, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // errno 0 tells the caller that the file ended before `length` bytes, as opposed to an
            // I/O error.
            if (got == 0) errno = 0;
            return false;
        }
        out += got;
        offset += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace platform::xbase
