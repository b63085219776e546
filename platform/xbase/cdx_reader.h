#pragma once
// Reading a CDX file with every pointer and count checked before use. Damage that
// stops the keys from being decoded (pointers outside the file, pages reached
// twice, counts that overflow a node) is an error naming the file offset; damage
// that leaves the keys readable (order, sibling links, parent keys) is collected
// as notes for the checker.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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
    // Whether open failed because there is no such file.
    bool missing() const { return missing_; }
    uint64_t size() const { return size_; }
    const std::string& path() const { return path_; }

    bool readHeader(uint32_t offset, IndexHeader& header, std::string& error);
    bool readDirectory(const IndexHeader& fileHeader, std::vector<DirectoryEntry>& tags,
                       std::vector<std::string>& notes, std::string& error);
    // Walks a tree in key order. `pad` is the byte that trailing counts stand for.
    bool walk(const IndexHeader& header, uint8_t pad,
              const std::function<void(const uint8_t* key, uint32_t recordNumber)>& emit,
              std::vector<std::string>& notes, std::string& error);

    // Visits, in key order, the entries of an ascending tree whose key starts with
    // `prefix`, reading only the nodes on the way down and the leaves that hold them;
    // `visit` returns false to stop. Pages read before are served from memory.
    bool seek(const IndexHeader& header, uint8_t pad, std::string_view prefix,
              const std::function<bool(const uint8_t* key, uint32_t recordNumber)>& visit,
              std::string& error);

  private:
    // Decodes the entries of one leaf page (key, then BE record number) for `each`,
    // bool(const uint8_t* entry, uint32_t shared), which returns false to stop; `end`
    // is where the key bytes begin.
    template <typename Each>
    bool decodeLeaf(const uint8_t* page, uint32_t offset, uint32_t keyLength, uint8_t pad,
                    const Each& each, uint32_t& end, std::string& error) const;
    // A page by offset, from memory when an earlier read brought it in; a page not
    // yet read comes with the rest of its 4 KB block (a node's parent and siblings
    // are often written beside it, and the block costs one read as the page does).
    const uint8_t* cachedPage(uint32_t offset, std::string& error);
    // Why a page cannot be read at `offset`; empty when it can.
    std::string pageProblem(uint32_t offset) const;
    // Reads the first pages at once; later page reads inside them come from memory.
    bool loadHead(std::string& error);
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
    bool missing_ = false;
    uint64_t size_ = 0;
    std::string path_;
    std::vector<bool> claimed_;
    // What seek has read: the start of the file in one read, then whole blocks.
    std::vector<uint8_t> head_;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blocks_;
    std::vector<bool> met_;  // pages one seek has been to
};

}  // namespace platform::xbase::cdx
