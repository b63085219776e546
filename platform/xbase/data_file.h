#pragma once
// A file of a table (data, memo) reached by offset, with errors as text that name
// the file. Also the lookup of companion files whatever their letter case.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::xbase {

class DataFile {
  public:
    DataFile() = default;
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    DataFile(DataFile&& other) noexcept;
    DataFile& operator=(DataFile&& other) noexcept;

    // Opens for reading and writing, or for reading only when `writable` is false or
    // the file cannot be written; writable() tells which.
    bool open(const std::string& path, bool writable, std::string& error);
    // Creates (or empties) the file.
    bool create(const std::string& path, std::string& error);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    bool writable() const { return writable_; }
    const std::string& path() const { return path_; }

    uint64_t size() const { return size_; }
    // Exactly `length` bytes or an error.
    bool readAt(uint64_t offset, void* buffer, size_t length, std::string& error) const;
    bool writeAt(uint64_t offset, const void* buffer, size_t length, std::string& error);
    bool truncate(uint64_t length, std::string& error);
    bool sync(std::string& error);

  private:
    int fd_ = -1;
    bool writable_ = false;
    uint64_t size_ = 0;
    std::string path_;
};

// The existing file beside `tablePath` with the table's base name and extension
// `extension`, letters compared without case (an exact match preferred); empty
// when there is none.
std::string findCompanion(const std::string& tablePath, std::string_view extension);
// The name a new companion gets: an existing one whatever its case, else the
// extension in the letter case of the table's own extension.
std::string companionPath(const std::string& tablePath, std::string_view extension);
// Companion extensions: FPT/CDX/DBT for a .DBF, DCT/DCX for a database container
// (.DBC), and for other tables the last letter of the extension made T or X.
std::string memoExtension(const std::string& tablePath, bool dbt);
std::string indexExtension(const std::string& tablePath);

bool fileExists(const std::string& path);
bool renameFile(const std::string& from, const std::string& to, std::string& error);
bool removeFile(const std::string& path);
bool copyFile(const std::string& from, const std::string& to, std::string& error);
// Makes renames in the folder of `path` durable.
void syncFolder(const std::string& path);

}  // namespace platform::xbase
