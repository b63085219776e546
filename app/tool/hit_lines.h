#pragma once
// The lines find prints, one per hit, as aligned text or as JSON: made straight into
// one buffer that goes to standard output in large writes, and the hits of one
// catalogue put in their order first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/tool/library.h"

namespace tool {

// The hits of one catalogue, copied as they are found, then ordered by path, then
// name, then record order (rows read in record order keep it among equals).
class CatalogueHits {
  public:
    void clear(const Catalogue& catalogue);
    void add(const uint8_t* record);
    bool empty() const { return count_ == 0; }
    // Puts the hits in order; rows that came in order already are only checked.
    // Whether they had to be sorted.
    bool order();
    size_t size() const { return keys_.size(); }
    const uint8_t* record(size_t i) const { return bytes_.data() + keys_[i].at; }
    std::string_view path(size_t i) const { return keys_[i].path; }
    std::string_view name(size_t i) const { return keys_[i].name; }

  private:
    // A hit's sort key: the first 16 bytes of the path, big-endian, decide most
    // comparisons without touching the record.
    struct Key {
        uint64_t head[2];
        std::string_view path, name;
        size_t at;
    };
    static bool before(const Key& a, const Key& b);

    const Catalogue* catalogue_ = nullptr;
    std::vector<uint8_t> bytes_;  // the records, one after another
    size_t length_ = 0;
    size_t count_ = 0;
    std::vector<Key> keys_;
};

class HitLines {
  public:
    explicit HitLines(bool json) : json_(json) {}
    // The catalogue the next hits come from, and the changer record holding its disc.
    void startCatalogue(const Catalogue& catalogue, const ChangerRecord* changer);
    // One hit of that catalogue, with its path and name as the catalogue gives them.
    void add(const uint8_t* record, std::string_view path, std::string_view name);
    // Writes out what is held; false with `error` once standard output refuses bytes.
    bool flush(std::string& error);
    bool failed() const { return !writeError_.empty(); }

  private:
    // Room for `bytes` more at the end of what is held.
    char* room(size_t bytes);
    char* plainLine(char* out, const uint8_t* record, std::string_view path,
                    std::string_view name) const;
    char* jsonLine(char* out, const uint8_t* record, std::string_view path,
                   std::string_view name) const;

    bool json_;
    const Catalogue* catalogue_ = nullptr;
    std::string start_;       // what every line of the catalogue starts with
    size_t lineBound_ = 0;    // the most bytes one of its lines can take
    std::vector<char> held_;  // lines not yet written
    size_t used_ = 0;
    std::string writeError_;
};

}  // namespace tool
