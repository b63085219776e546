#pragma once
// Every file operation of the xBase engine goes through one FileSystem, so that a
// test can make any single call fail and see what the engine leaves on disk. The
// calls keep POSIX's contract: -1 with errno set on failure.

#include <sys/types.h>

#include <string>

namespace platform::xbase {

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // A descriptor, or -1.
    virtual int open(const std::string& path, int flags, mode_t mode) = 0;
    // Bytes read or written at `offset`, or -1.
    virtual ssize_t read(int fd, void* buffer, size_t length, off_t offset) = 0;
    virtual ssize_t write(int fd, const void* buffer, size_t length, off_t offset) = 0;
    virtual int truncate(int fd, off_t length) = 0;
    virtual int sync(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int unlink(const std::string& path) = 0;
    // Makes the names in `folder` (renames, new and removed files) durable.
    virtual int syncFolder(const std::string& folder) = 0;
};

// The operating system's own calls.
class PosixFileSystem final : public FileSystem {
  public:
    int open(const std::string& path, int flags, mode_t mode) override;
    ssize_t read(int fd, void* buffer, size_t length, off_t offset) override;
    ssize_t write(int fd, const void* buffer, size_t length, off_t offset) override;
    int truncate(int fd, off_t length) override;
    int sync(int fd) override;
    int close(int fd) override;
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int syncFolder(const std::string& folder) override;
};

// The file system the engine uses: the POSIX one unless a test put another in place.
FileSystem& fileSystem();

// Puts `replacement` in place of the engine's file system for its own lifetime.
// Install it while no table is open: a descriptor belongs to the file system that
// opened it.
class FileSystemOverride {
  public:
    explicit FileSystemOverride(FileSystem& replacement);
    ~FileSystemOverride();
    FileSystemOverride(const FileSystemOverride&) = delete;
    FileSystemOverride& operator=(const FileSystemOverride&) = delete;

  private:
    FileSystem* previous_;
};

// The folder part of a path with its trailing slash, or empty for a bare name.
std::string folderOf(const std::string& path);
// The name after the last slash.
std::string baseName(const std::string& path);

// Writes all of `length` bytes at `offset`, retrying after interruptions and short
// writes; false with errno set (EIO for a write that made no progress).
bool writeFully(FileSystem& files, int fd, const void* buffer, size_t length, off_t offset);
// Reads all of `length` bytes at `offset`; false with errno set, or with errno 0 at
// the end of the file.
bool readFully(FileSystem& files, int fd, void* buffer, size_t length, off_t offset);

}  // namespace platform::xbase
