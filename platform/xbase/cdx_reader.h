#pragma once
// Reading a CDX file with every pointer and count checked before use. Damage that
// stops the keys from being decoded (pointers outside the file, pages reached
// twice, counts that overflow a node) is an error naming the file offset; damage
// that leaves the keys readable (order, sibling links, parent keys) is collected
// as notes for the checker.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::xbase::cdx {

struct IndexHeader {
    uint32_t offset = 0;  // where the header lies
    uint32_t root = 0;
    uint32_t counter = 0;
    uint32_t keyLength = 0;
    uint8_t options = 0;
    uint8_t signature = 0;
    bool descending = false;
    std::string collation;  // empty for machine order
    std::string keyExpression;
    std::string forExpression;
};

struct DirectoryEntry {
    std::string name;
    uint32_t headerOffset = 0;
};

// A node still to visit in a walk, with what its parent says about it.
struct NodeRef;

class FileReader {
  public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool open(const std::string& path, std::string& error);
    uint64_t size() const { return size_; }
    const std::string& path() const { return path_; }

    bool readHeader(uint32_t offset, IndexHeader& header, std::string& error);
    bool readDirectory(const IndexHeader& fileHeader, std::vector<DirectoryEntry>& tags,
                       std::vector<std::string>& notes, std::string& error);
    // Walks a tree in key order. `pad` is the byte that trailing counts stand for.
    bool walk(const IndexHeader& header, uint8_t pad,
              const std::function<void(const uint8_t* key, uint32_t recordNumber)>& emit,
              std::vector<std::string>& notes, std::string& error);

  private:
    struct Walk;
    bool walkNode(Walk& walk, const std::vector<NodeRef>& level, size_t i, bool rootLevel,
                  bool& leafLevel, std::vector<NodeRef>& next, std::string& error);
    bool readInterior(Walk& walk, uint32_t offset, const uint8_t* page, uint32_t count,
                      std::vector<NodeRef>& next, bool& haveLast, std::string& error);
    bool readLeaf(Walk& walk, uint32_t offset, const uint8_t* page, uint32_t count, bool& haveLast,
                  std::string& error);
    bool checkLeafLayout(uint32_t offset, const uint8_t* page, uint32_t count,
                         std::string& error) const;
    bool readPage(uint32_t offset, uint8_t* page, std::string& error);
    // Claims a page for one node or header; a page claimed twice means a loop or
    // shared structure.
    bool claim(uint32_t offset, const char* what, std::string& error);
    std::string where(uint32_t offset) const;

    int fd_ = -1;
    uint64_t size_ = 0;
    std::string path_;
    std::vector<bool> claimed_;
};

}  // namespace platform::xbase::cdx
