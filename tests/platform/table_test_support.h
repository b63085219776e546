#pragma once
// Temporary folders, raw file access and the independent xBase readers (Perl
// XBase, python3-dbf) for the table tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/xbase/compound_index.h"
#include "platform/xbase/table.h"
#include "support/foreign_samples.h"

namespace table_test {

// A field definition for creating test tables; offsets are the table's business.
inline platform::xbase::FieldLayout def(const char* name, char type, uint32_t width,
                                        uint8_t decimals = 0) {
    platform::xbase::FieldLayout f;
    f.name = name;
    f.type = type;
    f.length = width;
    f.decimals = decimals;
    return f;
}

// An empty catalogue table as the pass makes it: its four fields and the FILENAME tag.
inline std::unique_ptr<platform::xbase::Table> createCatalogue(const std::string& path,
                                                               std::string& error) {
    platform::xbase::TagDefinition tag;
    tag.name = "FILENAME";
    tag.keyExpression = "FILENAME";
    return platform::xbase::Table::create(
        path,
        {def("FILENAME", 'C', 12), def("PATH", 'C', 45), def("SIZE", 'N', 8), def("DATE", 'D', 8)},
        {tag}, error);
}

namespace fs = std::filesystem;

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tallisk-table-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A file the test needs that cannot be read stops the test with its name.
inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A file of a foreign sample set; tests that use one start with REQUIRE_FOREIGN_SAMPLES().
inline std::string fixture(const std::string& set, const std::string& name) {
    return (test_support::foreignSamples() / set / name).string();
}

// Copies every file of a foreign sample set into `dir`, writable.
inline void copySet(const std::string& set, const TempDir& dir) {
    const fs::path from = test_support::foreignSamples() / set;
    if (!fs::is_directory(from)) throw std::runtime_error("no sample set " + from.string());
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path target = fs::path(dir.path()) / entry.path().filename();
        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// Standard output of a shell command; `status` gets its exit status.
inline std::string run(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    const int rc = pclose(pipe);
    if (status) *status = WEXITSTATUS(rc);
    return output;
}

inline std::string quote(const std::string& text) {
    return "'" + text + "'";
}

// Runs a python3-dbf script (Debian's interpreter, not the first one on PATH).
inline std::string python(const std::string& script, int* status = nullptr) {
    TempDir dir;
    const std::string file = dir.file("script.py");
    writeBytes(file, std::vector<uint8_t>(script.begin(), script.end()));
    return run("/usr/bin/python3 " + quote(file), status);
}

}  // namespace table_test
