#pragma once
// A file system for the xBase engine that fails one chosen call (or every call from
// it on, as a full disc does) and counts the calls, so a test can try every point
// of an operation at which the system may refuse it.

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/xbase/file_system.h"

namespace test_support {

class FailingFileSystem final : public platform::xbase::FileSystem {
  public:
    // Call `n` (counting from 1) fails; with `persistent`, every later one too. 0 fails none.
    void failAt(unsigned n, bool persistent = false) {
        std::lock_guard<std::mutex> hold(lock_);
        failAt_ = n;
        persistent_ = persistent;
        calls_ = 0;
        failed_ = 0;
    }
    unsigned calls() const {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    // Whether any call failed since failAt.
    bool failed() const {
        std::lock_guard<std::mutex> hold(lock_);
        return failed_ > 0;
    }

    int open(const std::string& path, int flags, mode_t mode) override {
        return fails() ? -1 : real_.open(path, flags, mode);
    }
    ssize_t read(int fd, void* buffer, size_t length, off_t offset) override {
        return fails() ? -1 : real_.read(fd, buffer, length, offset);
    }
    ssize_t write(int fd, const void* buffer, size_t length, off_t offset) override {
        return fails(ENOSPC) ? -1 : real_.write(fd, buffer, length, offset);
    }
    int truncate(int fd, off_t length) override {
        return fails() ? -1 : real_.truncate(fd, length);
    }
    // These tests make failures, not crashes: a sync that succeeds need not wait for
    // the disc.
    int sync(int) override { return fails() ? -1 : 0; }
    // A failed close still releases the descriptor, as POSIX close does.
    int close(int fd) override {
        const bool fail = fails();
        const int closed = real_.close(fd);
        if (fail) errno = EIO;
        return fail ? -1 : closed;
    }
    int rename(const std::string& from, const std::string& to) override {
        return fails() ? -1 : real_.rename(from, to);
    }
    int unlink(const std::string& path) override { return fails() ? -1 : real_.unlink(path); }
    int syncFolder(const std::string&) override { return fails() ? -1 : 0; }

  private:
    bool fails(int code = EIO) {
        std::lock_guard<std::mutex> hold(lock_);
        ++calls_;
        const bool fail = failAt_ != 0 && (calls_ == failAt_ || (persistent_ && calls_ > failAt_));
        if (!fail) return false;
        ++failed_;
        errno = code;
        return true;
    }

    platform::xbase::PosixFileSystem real_;
    mutable std::mutex lock_;
    unsigned failAt_ = 0;
    bool persistent_ = false;
    unsigned calls_ = 0;
    unsigned failed_ = 0;
};

}  // namespace test_support
