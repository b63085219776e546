#pragma once
// The DOS services the program used, on Linux: drive letters mapped to discs and
// folders, DOS paths on the host file system, directory search, and the command
// interpreter. All calls go through one installable DosServices so tests can
// substitute memory and failures.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

// DOS attribute bits.
enum Attribute : uint8_t {
    ReadOnly = 0x01,
    Hidden = 0x02,
    System = 0x04,
    VolumeLabel = 0x08,
    Directory = 0x10,
    Archive = 0x20,
};

// What a directory search returns for one entry, as the DOS find-first record.
struct FindEntry {
    std::string name;  // DOS 8.3 name, e.g. "README.TXT", "CONFIG", "DATA"
    uint8_t attributes = 0;
    uint64_t size = 0;
    uint16_t date = 0;  // DOS packed: day bits 0-4, month 5-8, year-1980 9-15; 0 when invalid
    uint16_t time = 0;  // DOS packed: seconds/2 bits 0-4, minutes 5-10, hours 11-15
};

// One search in progress. Searches are independent, so they nest.
class Search {
  public:
    virtual ~Search() = default;
    // The next matching entry; false when there are no more.
    virtual bool next(FindEntry& entry) = 0;
};

class DosServices {
  public:
    virtual ~DosServices() = default;
    // Starts a search for "X:\DIR\*.*"-style patterns (or a path without drive,
    // relative to the current directory). Entries whose attributes have bits outside
    // `attributeMask` among Hidden, System, VolumeLabel, Directory are left out, as
    // DOS does. Null when nothing matches (empty folder, drive not ready, no such path,
    // a path DOS could not hold). Every directory but a drive's root starts with "." and
    // "..". The entries are taken when the search starts.
    virtual std::unique_ptr<Search> findFirst(std::string_view pattern, uint8_t attributeMask) = 0;
    // The host path for a DOS path such as "CTL\_MDC.DBF" or "DISKINFO\CD000001.DBF":
    // existing components are found whatever their letter case (or by their short name);
    // missing ones keep the case they were given. Relative to the current directory; a
    // drive letter mapped to a folder starts there, any other drive letter gives "".
    virtual std::string hostPath(std::string_view dosPath) = 0;
    // True for an existing regular file.
    virtual bool fileExists(std::string_view dosPath) = 0;
    // False when the directory could not be made (for example it exists already).
    virtual bool makeDirectory(std::string_view dosPath) = 0;
    // Runs one command line as `$COMSPEC -c LINE`, else `/bin/sh -c LINE`, and waits for it.
    // Redirections to NUL go to /dev/null; standard input is /dev/null and the command has
    // no controlling terminal, so no keyboard. What it writes on standard output and error
    // is kept for takeCommandOutput, never mixed into ours. A stop request (SIGINT, SIGTERM,
    // SIGHUP caught by platform/stop_signals.h) ends its whole process group. Returns its
    // exit status, 128 + the signal number when a signal ended it, 127 when the interpreter
    // cannot be run, -1 when no process could be made or the run is stopping.
    virtual int runCommand(std::string_view commandLine) = 0;
    // What the last command wrote, one readable line of code page 437 text per line.
    virtual std::vector<std::string> takeCommandOutput() { return {}; }
    // Problems met by searches since the last call, oldest first, for the caller to report:
    // a corrupt disc, a link not followed, two entries with one DOS name. Each is one line
    // of code page 437 text; host names and paths in it are made readable (readableHostText).
    virtual std::vector<std::string> takeNotices() { return {}; }
    // How many searches so far failed to read a disc or folder that was there (an I/O
    // error, a disc gone in the middle of a walk, an image or disc whose root cannot be
    // listed at all), as opposed to finding an empty drive or a damaged subdirectory. A
    // walk during which this grows has not seen the whole disc; a root search during
    // which it grows has not seen the disc at all.
    virtual uint64_t readErrors() { return 0; }
};

// Drive letters come from this variable, read at every search: "E=/dev/sr0,F=/srv/x.iso,
// G=/mnt/cdrom". An image file or device is read as an ISO 9660 disc, a folder as a folder.
// A letter without mapping, or whose disc cannot be read, is a drive that is not ready.
inline constexpr const char* kDriveMappingVariable = "TALLISK_DRIVES";

// Text quoted for a POSIX shell command line, so a value put into a command template stays
// one word: plain letters and digits come back unchanged, anything else in single quotes.
std::string shellQuote(std::string_view text);

// The services in use; the real ones unless a test installed others.
DosServices& services();
// Installs replacement services (tests); null puts the real ones back.
void installServices(std::unique_ptr<DosServices> replacement);

}  // namespace platform::dos
