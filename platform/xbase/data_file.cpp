/*
 * Reads and writes one table file by offset through fileSystem(), and also finds and names
 * companion files. Small reads are served from a read-ahead window. The window is valid only while
 * its recorded stamp equals the file's shared write counter, so a write through another DataFile
 * on the same inode makes it read again. writeBehind queues writes to a Writer thread that is
 * started on first use. Every read, write, truncate, sync and close first waits for that thread,
 * so the order of writes holds, and the first failure it hit is copied into writeFailure_, after
 * which later writes are refused.
 */
#include "platform/xbase/data_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/xbase/file_system.h"

namespace platform::xbase {

// Handed out by stampFor and shared by every DataFile on one device and inode. It is bumped after
// writes, on create, on truncate and on a failed write. Relaxed ordering is enough because it only
// marks windows stale.
struct DataFile::Stamp {
    std::atomic<uint64_t> writes{0};
};

namespace {
// Writes behind the caller on their way at once: one being written, one waiting.
constexpr size_t kWritesInFlight = 2;
}  // namespace

// One thread running queued writes in order. A job returns an error, or nothing.
struct DataFile::Writer {
    using Job = std::function<std::string(bool skipWrites)>;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;
    // True while a job runs with the lock released, so waitBelow counts it as on its way.
    bool busy = false;
    bool stopping = false;
    std::string failure;  // the first error; later jobs skip their writes
    std::thread thread;

    // Setting stopping only ends run once the queue is empty, so jobs already queued still run
    // before the join returns.
    ~Writer() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }

    void run() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [this] { return stopping || !jobs.empty(); });
            // Reached only when stopping is set and nothing is queued; otherwise pending jobs
            // drain first.
            if (jobs.empty()) return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            busy = true;
            // Taken before unlocking: once a failure is recorded, later jobs still run their
            // `then` but write nothing.
            const bool skipWrites = !failure.empty();
            // The lock is released while the job runs, so callers can queue more jobs and wait
            // meanwhile.
            hold.unlock();
            std::string error = job(skipWrites);
            hold.lock();
            // Only the first error is kept; errors of later jobs are dropped.
            if (failure.empty()) failure = std::move(error);
            busy = false;
            changed.notify_all();
        }
    }

    // Until fewer than `most` jobs are queued or running.
    void waitBelow(size_t most) {
        std::unique_lock<std::mutex> hold(lock);
        // For example, with most = 2, one job running and none queued gives 0 + 1 < 2, so the wait
        // ends; one more queued job would make it wait.
        changed.wait(hold, [&] { return jobs.size() + (busy ? 1 : 0) < most; });
    }
};

namespace {

// The first fill of a read-ahead window; later forward fills double it. Without
// read-ahead, the one block kept: the file's first, a table's header and first records.
constexpr size_t kFirstFill = 4096;

// One write counter per file (device and inode) for every DataFile open on it.
std::shared_ptr<DataFile::Stamp> stampFor(const struct stat& st) {
    static std::mutex lock;
    // Never freed: DataFiles may close during static destruction.
    static auto* stamps = new std::map<std::pair<dev_t, ino_t>, std::weak_ptr<DataFile::Stamp>>();
    std::lock_guard<std::mutex> guard(lock);
    // Dead entries are purged on each call, so the map holds only files still open somewhere.
    std::erase_if(*stamps, [](const auto& entry) { return entry.second.expired(); });
    // Keyed by device and inode, so two paths naming the same file share one counter.
    std::weak_ptr<DataFile::Stamp>& slot = (*stamps)[{st.st_dev, st.st_ino}];
    std::shared_ptr<DataFile::Stamp> stamp = slot.lock();
    if (!stamp) {
        stamp = std::make_shared<DataFile::Stamp>();
        slot = stamp;
    }
    return stamp;
}

std::string describe(const std::string& path, const char* what) {
    // Reads errno at the call, so it must follow the failing call before anything else can change
    // errno.
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Folds only ASCII letters; any other byte must match exactly.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

struct PathParts {
    std::string folder;  // with its trailing slash, or empty
    std::string base;
    std::string extension;  // without the dot
};

// Splits at the last dot: "a.b.dbf" gives base "a.b" and extension "dbf". A leading dot, as in
// ".dbf", leaves the whole name as base with no extension.
PathParts split(const std::string& path) {
    PathParts parts;
    parts.folder = folderOf(path);
    const std::string name = baseName(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        parts.base = name;
    } else {
        parts.base = name.substr(0, dot);
        parts.extension = name.substr(dot + 1);
    }
    return parts;
}

bool hasLowerCase(std::string_view text) {
    for (char c : text)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

}  // namespace

DataFile::DataFile() = default;

DataFile::~DataFile() {
    close();
}

DataFile::DataFile(DataFile&& other) noexcept {
    *this = std::move(other);
}

DataFile& DataFile::operator=(DataFile&& other) noexcept {
    if (this != &other) {
        close();
        // The helper's jobs point at the other object: it stops there.
        other.awaitWriter();
        // Resetting joins the helper thread, which is idle by now.
        other.writer_.reset();
        // Taken after other's helper has finished, so it includes any failure that helper
        // recorded.
        writeFailure_ = std::move(other.writeFailure_);
        other.writeFailure_.clear();
        fd_ = other.fd_;
        writable_ = other.writable_;
        size_ = other.size_;
        path_ = std::move(other.path_);
        stamp_ = std::move(other.stamp_);
        readAhead_ = other.readAhead_;
        window_ = std::move(other.window_);
        windowStart_ = other.windowStart_;
        windowLength_ = other.windowLength_;
        windowStamp_ = other.windowStamp_;
        nextFill_ = other.nextFill_;
        // The moved-from file is closed.
        other.fd_ = -1;
        other.writable_ = false;
        other.size_ = 0;
        // Only the length is zeroed; the buffer itself went to this object above.
        other.dropWindow();
    }
    return *this;
}

bool DataFile::open(const std::string& path, bool writable, std::string& error) {
    close();
    FileSystem& files = fileSystem();
    // Read-write is tried only when asked for. If that open fails, the read-only retry below may
    // still succeed, leaving writable_ false.
    int fd = writable ? files.open(path, O_RDWR | O_CLOEXEC, 0) : -1;
    writable_ = fd >= 0;
    if (fd < 0) fd = files.open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        error = describe(path, "cannot open");
        return false;
    }
    struct stat st {};
    // Directories and devices are refused even though the open succeeded.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot open " + path + ": not a regular file";
        files.close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    path_ = path;
    stamp_ = stampFor(st);
    return true;
}

bool DataFile::create(const std::string& path, std::string& error) {
    close();
    FileSystem& files = fileSystem();
    // O_TRUNC empties a file that already exists, so a new file and an emptied one look the same
    // afterwards.
    const int fd = files.open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = describe(path, "cannot create");
        if (fd >= 0) files.close(fd);
        return false;
    }
    fd_ = fd;
    writable_ = true;
    size_ = 0;
    path_ = path;
    stamp_ = stampFor(st);
    // Whatever another DataFile read of the old contents is gone.
    stamp_->writes.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void DataFile::close() {
    std::string discarded;  // a file given up on: its last writes no longer matter
    close(discarded);
}

// It waits for the helper, then collects its failure, then closes the descriptor. All state is
// reset whatever the outcome, and the write failure takes precedence over a close failure.
bool DataFile::close(std::string& error) {
    awaitWriter();
    writer_.reset();
    bool ok = writeFailure_.empty();
    if (!ok) error = writeFailure_;
    writeFailure_.clear();
    // A failed close may be the first news of a write the system could not finish.
    if (fd_ >= 0 && fileSystem().close(fd_) != 0 && ok) {
        error = describe(path_, "cannot close");
        ok = false;
    }
    fd_ = -1;
    writable_ = false;
    size_ = 0;
    stamp_.reset();
    dropWindow();
    return ok;
}

void DataFile::setReadAhead(size_t maxBytes) {
    readAhead_ = maxBytes;
    dropWindow();
    // Frees a large buffer; a later read of the first block allocates 4 KB again.
    if (maxBytes == 0) window_ = {};
}

// The window holding [offset, offset + length), filled anew when it does not; null
// when the file cannot give that much there.
const uint8_t* DataFile::viewWindow(uint64_t offset, size_t length) const {
    const uint64_t writes = stamp_->writes.load(std::memory_order_relaxed);
    const bool current = windowLength_ > 0 && windowStamp_ == writes;
    const uint64_t windowEnd = windowStart_ + windowLength_;
    // A hit needs the window to be both current and covering the whole range.
    if (current && offset >= windowStart_ && offset + length <= windowEnd)
        return window_.data() + (offset - windowStart_);
    uint64_t start = offset;
    size_t fill = kFirstFill;
    if (readAhead_ > 0) {
        // Reads that go on forward from the window get a larger one; others start small.
        const bool forward =
            windowLength_ > 0 && offset >= windowStart_ && offset <= windowEnd + nextFill_;
        // With readAhead_ 65536, the first fill is min(65536, 4096) = 4096. Forward fills then ask
        // for 8192, 16384, 32768 and 65536, where the size stays.
        nextFill_ =
            forward ? std::min(readAhead_, nextFill_ * 2) : std::min(readAhead_, kFirstFill);
        // A read longer than the planned fill still gets the whole range.
        fill = std::max(nextFill_, length);
    } else {
        // Without read-ahead, readAt sends only reads ending within the first 4096 bytes here, so
        // a fill from 0 covers them.
        start = 0;  // only the first block is kept
    }
    if (window_.size() < fill) window_.resize(fill);
    // Zeroed before reading: a failed read may have overwritten part of the buffer and must leave
    // no window behind.
    windowLength_ = 0;
    ssize_t got;
    do {
        got = fileSystem().read(fd_, window_.data(), fill, static_cast<off_t>(start));
    } while (got < 0 && errno == EINTR);
    // A short read (end of file, or a failure) goes the plain way, which reports it.
    if (got < 0 || static_cast<uint64_t>(got) < offset - start + length) return nullptr;
    windowStart_ = start;
    windowLength_ = static_cast<size_t>(got);
    windowStamp_ = writes;
    return window_.data() + (offset - start);
}

bool DataFile::readWindow(uint64_t offset, void* buffer, size_t length) const {
    const uint8_t* held = viewWindow(offset, length);
    if (held == nullptr) return false;
    std::memcpy(buffer, held, length);
    return true;
}

bool DataFile::readAt(uint64_t offset, void* buffer, size_t length, std::string& error) const {
    awaitWriter();
    // With readAhead_ 65536, reads of up to 32768 bytes use the window. Without read-ahead, only
    // reads with offset + length ≤ 4096 do.
    const bool windowed = readAhead_ > 0 ? length <= readAhead_ / 2 : offset + length <= kFirstFill;
    if (windowed && fd_ >= 0 && readWindow(offset, buffer, length)) return true;
    auto* out = static_cast<uint8_t*>(buffer);
    // The loop resumes after partial reads; a result of 0 means the file ended before `length`
    // bytes.
    while (length > 0) {
        const ssize_t got = fileSystem().read(fd_, out, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = describe(path_, "cannot read");
            return false;
        }
        if (got == 0) {
            error = path_ + ": unexpected end of file at offset " + std::to_string(offset);
            return false;
        }
        out += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return true;
}

bool DataFile::equalsAt(uint64_t offset, std::string_view bytes, bool& equal,
                        std::string& error) const {
    awaitWriter();
    equal = true;
    // A piece at a time, so a difference early on reads no further.
    const size_t piece = readAhead_ > 0 ? std::max<size_t>(readAhead_ / 2, 1) : 4096;
    std::vector<uint8_t> copy;
    for (size_t done = 0; done < bytes.size() && equal;) {
        const size_t n = std::min(piece, bytes.size() - done);
        const uint8_t* held = readAhead_ > 0 && fd_ >= 0 ? viewWindow(offset + done, n) : nullptr;
        if (held == nullptr) {
            copy.resize(n);
            // When the window cannot serve the piece, readAt reads it directly and reports the
            // error.
            if (!readAt(offset + done, copy.data(), n, error)) return false;
            held = copy.data();
        }
        equal = std::memcmp(held, bytes.data() + done, n) == 0;
        done += n;
    }
    return true;
}

bool DataFile::writeAt(uint64_t offset, const void* buffer, size_t length, std::string& error) {
    // Waiting first keeps this write after earlier writes behind, and a recorded failure refuses
    // it.
    if (!finishWrites(error)) return false;
    if (!writable_) {
        error = path_ + " is open for reading only";
        return false;
    }
    if (!writePiece({offset, buffer, length}, error)) {
        // Part of it may have been written.
        dropWindow();
        return false;
    }
    // The size only grows here; truncate is what shrinks it.
    if (offset + length > size_) size_ = offset + length;
    // Tell other DataFiles on this file; keep our own window, patched where written.
    const uint64_t before = stamp_->writes.fetch_add(1, std::memory_order_relaxed);
    // If the window was current before this write, it stays current once patched. For example, a
    // window of 4096..8192 and a write of 500 bytes at 8000 copy 192 bytes into the window from
    // the start of the buffer.
    if (windowLength_ > 0 && windowStamp_ == before) {
        windowStamp_ = before + 1;
        const uint64_t windowEnd = windowStart_ + windowLength_;
        const uint64_t from = std::max(offset, windowStart_);
        const uint64_t to = std::min(offset + length, windowEnd);
        if (from < to)
            std::memcpy(window_.data() + (from - windowStart_),
                        static_cast<const uint8_t*>(buffer) + (from - offset), to - from);
    }
    return true;
}

// The bare write, safe on the helper thread: it touches only the descriptor and the
// shared write counter.
bool DataFile::writePiece(const Piece& piece, std::string& error) {
    if (writeFully(fileSystem(), fd_, piece.bytes, piece.length, static_cast<off_t>(piece.offset)))
        return true;
    error = describe(path_, "cannot write");
    // The counter is bumped even on failure, since part of the piece may have reached the file and
    // other windows must not trust it.
    stamp_->writes.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void DataFile::writeBehind(std::vector<Piece> pieces, std::function<void()> then) {
    // Keeps at most kWritesInFlight jobs on their way and refreshes writeFailure_ before the check
    // below.
    awaitRoom();
    if (!writable_ || !writeFailure_.empty()) {
        // Refused; finishWrites() tells why. `then` may touch what a queued job touches.
        awaitWriter();
        if (writeFailure_.empty()) writeFailure_ = path_ + " is open for reading only";
        if (then) then();
        return;
    }
    // Our own window may hold what these pieces replace; others learn of the writes
    // from the counter once they are done.
    dropWindow();
    // size() counts the pending pieces at once, before they are written.
    for (const Piece& piece : pieces)
        size_ = std::max<uint64_t>(size_, piece.offset + piece.length);
    // The job captures `this`, which is why move and close wait for the helper before touching
    // this object.
    Writer::Job job = [this, pieces = std::move(pieces),
                       then = std::move(then)](bool skipWrites) -> std::string {
        std::string error;
        if (!skipWrites) {
            for (const Piece& piece : pieces)
                if (!writePiece(piece, error)) break;
            // One bump per job after all its pieces have landed, so other DataFiles stop trusting
            // their windows.
            if (error.empty()) stamp_->writes.fetch_add(1, std::memory_order_relaxed);
        }
        // An exception from `then` is caught on the helper thread and becomes the job's error.
        try {
            if (then) then();
        } catch (const std::exception& e) {
            if (error.empty()) error = path_ + ": " + e.what();
        }
        return error;
    };
    if (!writer_) {
        auto writer = std::make_unique<Writer>();
        try {
            // The raw pointer stays valid: the Writer owns the thread and its destructor joins it.
            writer->thread = std::thread([raw = writer.get()] { raw->run(); });
            writer_ = std::move(writer);
        } catch (const std::system_error&) {
            // No thread to be had: written here and now.
            std::string error = job(false);
            if (writeFailure_.empty()) writeFailure_ = std::move(error);
            return;
        }
    }
    {
        std::lock_guard<std::mutex> hold(writer_->lock);
        writer_->jobs.push_back(std::move(job));
    }
    writer_->changed.notify_all();
}

void DataFile::awaitWriter() const {
    awaitBelow(1);
}

void DataFile::awaitRoom() const {
    awaitBelow(kWritesInFlight);
}

// Until fewer than `most` writes behind are on their way; then their outcome is known.
void DataFile::awaitBelow(size_t most) const {
    // No helper has been started, so nothing is pending.
    if (!writer_) return;
    writer_->waitBelow(most);
    std::lock_guard<std::mutex> hold(writer_->lock);
    // Keeps a failure already recorded here and adopts the helper's first one otherwise.
    if (writeFailure_.empty()) writeFailure_ = writer_->failure;
}

bool DataFile::roomBehind(std::string& error) const {
    awaitRoom();
    if (writeFailure_.empty()) return true;
    error = writeFailure_;
    return false;
}

bool DataFile::finishWrites(std::string& error) const {
    awaitWriter();
    if (writeFailure_.empty()) return true;
    error = writeFailure_;
    return false;
}

bool DataFile::truncate(uint64_t length, std::string& error) {
    if (!finishWrites(error)) return false;
    dropWindow();
    // The counter is bumped before truncating, so other windows are dropped even when the truncate
    // fails.
    if (stamp_) stamp_->writes.fetch_add(1, std::memory_order_relaxed);
    if (fileSystem().truncate(fd_, static_cast<off_t>(length)) != 0) {
        error = describe(path_, "cannot truncate");
        return false;
    }
    size_ = length;
    return true;
}

bool DataFile::sync(std::string& error) {
    if (!finishWrites(error)) return false;
    // A read-only file returns true without syncing.
    if (writable_ && fileSystem().sync(fd_) != 0) {
        error = describe(path_, "cannot flush");
        return false;
    }
    return true;
}

std::string findCompanion(const std::string& tablePath, std::string_view extension) {
    const PathParts parts = split(tablePath);
    const std::string wanted = parts.base + "." + std::string(extension);
    // An exact name is tried first. Otherwise the first directory entry whose name matches without
    // case and is a regular file wins.
    if (fileExists(parts.folder + wanted)) return parts.folder + wanted;
    DIR* dir = ::opendir(parts.folder.empty() ? "." : parts.folder.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (sameLetters(entry->d_name, wanted) && fileExists(parts.folder + entry->d_name)) {
            found = parts.folder + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string companionPath(const std::string& tablePath, std::string_view extension) {
    std::string existing = findCompanion(tablePath, extension);
    if (!existing.empty()) return existing;
    const PathParts parts = split(tablePath);
    std::string ext(extension);
    // The case follows the table's extension, or its base name when there is no extension.
    // "orders.dbf" gives "orders.cdx", "ORDERS.DBF" gives "ORDERS.CDX", and "Orders.Dbf" has a
    // lower-case letter and so gives lower case.
    const bool lower =
        parts.extension.empty() ? hasLowerCase(parts.base) : hasLowerCase(parts.extension);
    for (char& c : ext)
        c = lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                  : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return parts.folder + parts.base + "." + ext;
}

std::string memoExtension(const std::string& tablePath, bool dbt) {
    const std::string ext = split(tablePath).extension;
    // Any extension not three letters long counts as DBF.
    if (ext.size() != 3 || sameLetters(ext, "DBF")) return dbt ? "DBT" : "FPT";
    if (sameLetters(ext, "DBC")) return "DCT";
    // The first two letters keep their case, so "form.scx" gives "scT"; companionPath later sets
    // the case of the whole extension.
    return ext.substr(0, 2) + "T";
}

std::string indexExtension(const std::string& tablePath) {
    const std::string ext = split(tablePath).extension;
    if (ext.size() != 3 || sameLetters(ext, "DBF")) return "CDX";
    if (sameLetters(ext, "DBC")) return "DCX";
    return ext.substr(0, 2) + "X";
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // False for directories and for anything stat cannot reach.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool renameFile(const std::string& from, const std::string& to, std::string& error) {
    if (fileSystem().rename(from, to) != 0) {
        error = describe(from, "cannot rename") + " (to " + to + ")";
        return false;
    }
    return true;
}

bool removeFile(const std::string& path) {
    return fileSystem().unlink(path) == 0;
}

bool copyFile(const std::string& from, const std::string& to, std::string& error) {
    DataFile in, out;
    if (!in.open(from, false, error) || !out.create(to, error)) return false;
    std::vector<uint8_t> buffer(1 << 16);
    // Copies in 64 KB chunks; any read or write error stops the copy at once.
    for (uint64_t at = 0; at < in.size();) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), in.size() - at));
        if (!in.readAt(at, buffer.data(), n, error) || !out.writeAt(at, buffer.data(), n, error))
            return false;
        at += n;
    }
    // Sync comes first, and then close reports a failure from the sync or from closing.
    return out.sync(error) && out.close(error);
}

bool syncFolder(const std::string& path, std::string& error) {
    const std::string folder = folderOf(path);
    if (fileSystem().syncFolder(folder) == 0) return true;
    // An empty folder means the current directory, named "." in the message.
    error = describe(folder.empty() ? "." : folder, "cannot flush the folder");
    return false;
}

}  // namespace platform::xbase
