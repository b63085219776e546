#pragma once
// A file of a table (data, memo) reached by offset, with errors as text that name
// the file. Also the lookup of companion files whatever their letter case.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xbase {

class DataFile {
  public:
    DataFile();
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
    // Closes a file whose last writes do not matter (given up on, or only read).
    void close();
    // Closes after waiting for the writes behind; false when one of them or the close
    // itself failed.
    bool close(std::string& error);
    bool isOpen() const { return fd_ >= 0; }
    bool writable() const { return writable_; }
    const std::string& path() const { return path_; }

    uint64_t size() const { return size_; }
    // Exactly `length` bytes or an error.
    bool readAt(uint64_t offset, void* buffer, size_t length, std::string& error) const;
    // Whether the file holds exactly `bytes` at `offset`, compared where the read-ahead
    // window holds them; false with an error when they cannot be read.
    bool equalsAt(uint64_t offset, std::string_view bytes, bool& equal, std::string& error) const;
    bool writeAt(uint64_t offset, const void* buffer, size_t length, std::string& error);
    bool truncate(uint64_t length, std::string& error);
    bool sync(std::string& error);

    // Writes the pieces, in order, on a helper thread while the caller goes on: their
    // bytes must stay as they are until the next call on this file, which waits for the
    // writes to finish. A failed write is reported by that call, and by every write
    // after it: the file takes no more changes.
    struct Piece {
        uint64_t offset;
        const void* bytes;
        size_t length;
    };
    // `then`, if given, runs on the helper thread after the writes (or here, once the
    // helper is idle, when the file refuses them). Writes run in the order given; two
    // may be on their way at once, and writeBehind waits for room for another.
    void writeBehind(std::vector<Piece> pieces, std::function<void()> then = {});
    // Waits until writeBehind could queue a write without waiting; the pieces of every
    // earlier write but the last one are then free. False when a write has failed.
    bool roomBehind(std::string& error) const;
    // Waits for writeBehind's writes; false with the reason when one failed.
    bool finishWrites(std::string& error) const;

    // Serves small reads from a window of the file read ahead, growing up to
    // `maxBytes` while reads go forward. With 0, the window is the file's first 4 KB
    // (a table's header and first records), read once; every other read goes to the
    // file. Writes through this object patch the window; a write through any other
    // DataFile on the same file in this process makes it read again.
    void setReadAhead(size_t maxBytes);

    struct Stamp;

  private:
    bool readWindow(uint64_t offset, void* buffer, size_t length) const;
    const uint8_t* viewWindow(uint64_t offset, size_t length) const;
    void awaitWriter() const;
    void awaitRoom() const;
    void awaitBelow(size_t most) const;
    bool writePiece(const Piece& piece, std::string& error);
    void dropWindow() const { windowLength_ = 0; }

    int fd_ = -1;
    bool writable_ = false;
    uint64_t size_ = 0;
    std::string path_;
    // Counts writes to this file by every DataFile of the process.
    std::shared_ptr<Stamp> stamp_;
    size_t readAhead_ = 0;
    mutable std::vector<uint8_t> window_;
    mutable uint64_t windowStart_ = 0;
    mutable size_t windowLength_ = 0;  // valid bytes; 0 when there is no window
    mutable uint64_t windowStamp_ = 0;
    mutable size_t nextFill_ = 0;  // bytes the next fill asks for
    struct Writer;
    std::unique_ptr<Writer> writer_;    // writeBehind's helper, started when first needed
    mutable std::string writeFailure_;  // the first failed write behind, taken from writer_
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
// Copies and syncs the copy.
bool copyFile(const std::string& from, const std::string& to, std::string& error);
// Makes renames in the folder of `path` durable.
bool syncFolder(const std::string& path, std::string& error);

}  // namespace platform::xbase
