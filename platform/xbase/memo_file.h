#pragma once
// Memo files: FoxPro FPT (read and write) and dBASE III / IV DBT (read).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xbase/data_file.h"

namespace platform::xbase {

class MemoFile {
  public:
    enum class Kind { Fpt, Dbt3, Dbt4 };

    bool open(const std::string& path, Kind kind, bool writable, std::string& error);
    // A new, empty FPT with the given block size.
    bool create(const std::string& path, uint16_t blockSize, std::string& error);
    void close() { file_.close(); }
    bool close(std::string& error) { return file_.close(error); }
    bool isOpen() const { return file_.isOpen(); }
    bool writable() const { return file_.writable() && kind_ == Kind::Fpt; }
    Kind kind() const { return kind_; }
    const std::string& path() const { return file_.path(); }
    uint32_t blockSize() const { return blockSize_; }

    // The memo starting at `block`; every length and pointer is checked against the
    // file before it is trusted.
    bool read(uint32_t block, std::string& data, std::string& error,
              uint32_t* type = nullptr) const;
    // Whether the memo at `block` is exactly `text`, found without copying it out.
    bool equals(uint32_t block, std::string_view text, bool& equal, std::string& error) const;
    // Writes a new memo after the last one (blocks are never reused, so a record
    // that still points at the old memo stays whole) and returns its first block.
    bool write(std::string_view data, uint32_t type, uint32_t& block, std::string& error);
    bool sync(std::string& error) { return file_.sync(error); }
    // A damaged header met while opening and what was done about it; empty when none.
    const std::string& repairNote() const { return repairNote_; }

  private:
    // Where an FPT memo's text starts and how long it is, checked against the file.
    bool locateFpt(uint32_t block, uint64_t& textStart, uint64_t& length, uint32_t* type,
                   std::string& error) const;
    bool readFpt(uint32_t block, std::string& data, std::string& error, uint32_t* type) const;
    bool readDbt3(uint32_t block, std::string& data, std::string& error) const;
    bool readDbt4(uint32_t block, std::string& data, std::string& error) const;
    std::string corrupt(uint32_t block, const std::string& what) const;
    // The first block after everything the file holds: where the next memo goes.
    uint64_t endBlock() const;
    // A next-free word past the end of the file is damage: trusted, one memo written
    // there would grow the file by gigabytes of nothing.
    void checkNextFree();

    DataFile file_;
    Kind kind_ = Kind::Fpt;
    uint32_t blockSize_ = 512;
    uint32_t nextFree_ = 0;
    std::string repairNote_;
};

}  // namespace platform::xbase
