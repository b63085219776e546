#pragma once
// Shared pieces of the DOS services tests: temporary folders, environment settings, and
// search results as plain rows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace dos_test {

namespace fs = std::filesystem;
using platform::dos::FindEntry;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tallisk-dos-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// Sets (or with nullopt unsets) an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Runs the test in another working directory and goes back afterwards.
class ScopedWorkingDirectory {
  public:
    explicit ScopedWorkingDirectory(const fs::path& path) : old_(fs::current_path()) {
        fs::current_path(path);
    }
    ~ScopedWorkingDirectory() { fs::current_path(old_); }

  private:
    fs::path old_;
};

// Pins the local time zone so host times and genisoimage's recorded times are known.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::optional<std::string> old_;
};

inline int shell(const std::string& command) {
    return std::system(command.c_str());
}

inline std::string quote(const std::string& text) {
    return platform::dos::shellQuote(text);
}

// "NAME|attributes|size|YYYY-MM-DD hh:mm:ss" (date blank when the entry has none).
inline std::string row(const FindEntry& entry) {
    char stamp[32] = "";
    if (entry.date != 0)
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d",
                      1980 + (entry.date >> 9), (entry.date >> 5) & 15, entry.date & 31,
                      entry.time >> 11, (entry.time >> 5) & 63, (entry.time & 31) * 2);
    return entry.name + "|" + std::to_string(entry.attributes) + "|" + std::to_string(entry.size) +
           "|" + stamp;
}

// Every entry a search returns, in order; empty when findFirst found nothing.
inline std::vector<FindEntry> search(const std::string& pattern, uint8_t mask = 0x31) {
    std::vector<FindEntry> entries;
    auto found = platform::dos::services().findFirst(pattern, mask);
    if (!found) return entries;
    FindEntry entry;
    while (found->next(entry)) entries.push_back(entry);
    return entries;
}

inline std::vector<std::string> names(const std::string& pattern, uint8_t mask = 0x31) {
    std::vector<std::string> result;
    for (const FindEntry& entry : search(pattern, mask)) result.push_back(entry.name);
    return result;
}

inline std::vector<std::string> rows(const std::string& pattern, uint8_t mask = 0x31) {
    std::vector<std::string> result;
    for (const FindEntry& entry : search(pattern, mask)) result.push_back(row(entry));
    return result;
}

}  // namespace dos_test
