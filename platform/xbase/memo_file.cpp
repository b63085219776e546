/*
 * Reads memo texts from FPT and dBASE DBT files, and appends new ones to FPT files, through a
 * block-addressed file that reads ahead. open takes the block size and next-free word from the
 * header; for FPT files it checks the next-free word against the file's length. read hands each
 * request to the FPT, dBASE III or dBASE IV reader for the file's kind. equals compares a stored
 * FPT memo with a text without reading it when the lengths differ. write puts a new FPT memo at
 * endBlock and only then updates the next-free word.
 */
#include "platform/xbase/memo_file.h"

#include <algorithm>
#include <vector>

#include "platform/xbase/layout.h"

namespace platform::xbase {

using namespace layout;

namespace {
// Memos are read ahead up to this size: a memo's block header and text come in one
// read, and a scan of records finds the next memos already read.
constexpr size_t kReadAhead = 1 << 16;
}  // namespace

bool MemoFile::open(const std::string& path, Kind kind, bool writable, std::string& error) {
    kind_ = kind;
    repairNote_.clear();
    // DBT files are never opened for writing here, whatever `writable` asks.
    if (!file_.open(path, writable && kind == Kind::Fpt, error)) return false;
    file_.setReadAhead(kReadAhead);
    uint8_t header[kFptHeaderSize] = {};
    // A file shorter than the header is read only as far as it goes, and the rest of the buffer
    // stays zero.
    const size_t headerBytes = static_cast<size_t>(std::min<uint64_t>(file_.size(), sizeof header));
    if (!file_.readAt(0, header, headerBytes, error)) return false;
    if (kind == Kind::Fpt) {
        if (headerBytes < kFptHeaderSize) {
            error = path + ": memo file shorter than its 512-byte header";
            file_.close();
            return false;
        }
        blockSize_ = get16be(header + kFptBlockSize);
        nextFree_ = get32be(header + kFptNextFree);
        // A block size of 0 would divide by zero in endBlock and in every block offset.
        if (blockSize_ == 0) {
            error = path + ": memo block size is 0";
            file_.close();
            return false;
        }
        checkNextFree();
    } else {
        blockSize_ = kDbtBlockSize;
        // dBASE IV's block-size word is used only when the header reaches it and the word is not
        // 0; otherwise the size stays 512.
        if (kind == Kind::Dbt4 && headerBytes >= kDbt4BlockSize + 2) {
            const uint16_t size = get16(header + kDbt4BlockSize);
            if (size != 0) blockSize_ = size;
        }
        nextFree_ = get32(header + kDbtNextFree);
    }
    return true;
}

uint64_t MemoFile::endBlock() const {
    // Counts the blocks the file occupies, rounding a partial last block up, but never fewer than
    // the header needs. With block size 64, a 1000-byte file gives 16 blocks and an empty file
    // gives 8.
    const uint64_t used = (file_.size() + blockSize_ - 1) / blockSize_;
    return std::max<uint64_t>(used, (kFptHeaderSize + blockSize_ - 1) / blockSize_);
}

void MemoFile::checkNextFree() {
    const uint64_t end = endBlock();
    // A next-free word at or before the end is left alone, since write does not rely on it.
    if (nextFree_ <= end) return;
    repairNote_ = file_.path() + ": memo header gives block " + std::to_string(nextFree_) +
                  " as the next free one, past the end of the file (" + std::to_string(end) +
                  " blocks); ";
    if (!writable()) {
        repairNote_ += "new memos would go at the end of the file";
        return;
    }
    // Repaired at once, so the note is given once and other programs find a sound
    // header too; memos already written are not touched.
    uint8_t next[4];
    put32be(next, static_cast<uint32_t>(end));
    std::string error;
    if (file_.writeAt(kFptNextFree, next, sizeof next, error)) {
        nextFree_ = static_cast<uint32_t>(end);
        repairNote_ += "repaired to " + std::to_string(end) + ", the end of the file";
    } else {
        repairNote_ += "new memos go at the end of the file (" + error + ")";
    }
}

bool MemoFile::create(const std::string& path, uint16_t blockSize, std::string& error) {
    kind_ = Kind::Fpt;
    blockSize_ = blockSize;
    // The first block after the 512-byte header, rounded up: block size 64 gives 8, and block size
    // 100 gives 6.
    nextFree_ = static_cast<uint32_t>((kFptHeaderSize + blockSize - 1) / blockSize);
    uint8_t header[kFptHeaderSize] = {};
    put32be(header + kFptNextFree, nextFree_);
    put16be(header + kFptBlockSize, blockSize);
    // The whole header area up to that block is written, so a new file already ends where its
    // first memo will go.
    std::vector<uint8_t> image(static_cast<size_t>(nextFree_) * blockSize, 0);
    std::copy(header, header + kFptHeaderSize, image.begin());
    if (!file_.create(path, error)) return false;
    file_.setReadAhead(kReadAhead);
    return file_.writeAt(0, image.data(), image.size(), error);
}

std::string MemoFile::corrupt(uint32_t block, const std::string& what) const {
    return file_.path() + ": memo at block " + std::to_string(block) + " " + what + " (file is " +
           std::to_string(file_.size()) + " bytes)";
}

bool MemoFile::read(uint32_t block, std::string& data, std::string& error, uint32_t* type) const {
    data.clear();
    // DBT memos carry no type, so text is reported unless an FPT block header says otherwise.
    if (type) *type = kFptTextType;
    switch (kind_) {
        case Kind::Fpt:
            return readFpt(block, data, error, type);
        case Kind::Dbt3:
            return readDbt3(block, data, error);
        case Kind::Dbt4:
            return readDbt4(block, data, error);
    }
    return false;
}

bool MemoFile::locateFpt(uint32_t block, uint64_t& textStart, uint64_t& length, uint32_t* type,
                         std::string& error) const {
    // Block numbers count from the start of the file, so a block inside the header is rejected
    // below.
    const uint64_t start = static_cast<uint64_t>(block) * blockSize_;
    // A memo lies after the header and its 8-byte block header lies inside the file.
    if (start < kFptHeaderSize || start + kFptBlockHeaderSize > file_.size()) {
        error = corrupt(block, "lies outside the file");
        return false;
    }
    uint8_t head[kFptBlockHeaderSize];
    if (!file_.readAt(start, head, sizeof head, error)) return false;
    length = get32be(head + 4);
    if (type) *type = get32be(head);
    textStart = start + kFptBlockHeaderSize;
    // The stated length is checked against the file size before `data` is sized to it, so a
    // corrupt length fails here instead of allocating.
    if (textStart + length > file_.size()) {
        error = corrupt(block, "says " + std::to_string(length) + " bytes, past the end");
        return false;
    }
    return true;
}

bool MemoFile::readFpt(uint32_t block, std::string& data, std::string& error,
                       uint32_t* type) const {
    uint64_t textStart = 0, length = 0;
    if (!locateFpt(block, textStart, length, type, error)) return false;
    data.resize(static_cast<size_t>(length));
    return file_.readAt(textStart, data.data(), data.size(), error);
}

bool MemoFile::equals(uint32_t block, std::string_view text, bool& equal,
                      std::string& error) const {
    // DBT memos have no length word to compare first, so they are read whole.
    if (kind_ != Kind::Fpt) {
        std::string data;
        if (!read(block, data, error)) return false;
        equal = data == text;
        return true;
    }
    uint64_t textStart = 0, length = 0;
    if (!locateFpt(block, textStart, length, nullptr, error)) return false;
    // When the lengths differ, the texts are unequal without reading any bytes.
    if (length != text.size()) {
        equal = false;
        return true;
    }
    return file_.equalsAt(textStart, text, equal, error);
}

bool MemoFile::readDbt3(uint32_t block, std::string& data, std::string& error) const {
    uint64_t at = static_cast<uint64_t>(block) * blockSize_;
    // Block 0 holds the DBT header, so no memo starts there.
    if (block == 0 || at >= file_.size()) {
        error = corrupt(block, "lies outside the file");
        return false;
    }
    // The text ends at the first 0x1A (writers put one or two) or at the file's end.
    std::vector<char> chunk(blockSize_);
    // Reads one block at a time and cuts the last read to what is left of the file: with 512-byte
    // blocks and 700 bytes left, it reads 512 and then 188.
    while (at < file_.size()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), file_.size() - at));
        if (!file_.readAt(at, chunk.data(), n, error)) return false;
        const auto end = std::find(chunk.begin(), chunk.begin() + static_cast<long>(n), '\x1A');
        data.append(chunk.begin(), end);
        // A 0x1A inside this chunk ends the memo; otherwise the memo continues into the next
        // block.
        if (end != chunk.begin() + static_cast<long>(n)) break;
        at += n;
    }
    return true;
}

bool MemoFile::readDbt4(uint32_t block, std::string& data, std::string& error) const {
    const uint64_t start = static_cast<uint64_t>(block) * blockSize_;
    if (block == 0 || start + kDbt4MemoHeaderSize > file_.size()) {
        error = corrupt(block, "lies outside the file");
        return false;
    }
    uint8_t head[kDbt4MemoHeaderSize];
    if (!file_.readAt(start, head, sizeof head, error)) return false;
    // A block that does not start with FF FF is read as dBASE III text ending at 0x1A.
    if (head[0] != 0xFF || head[1] != 0xFF) return readDbt3(block, data, error);
    const uint64_t length = get32(head + 4);
    // The length counts the 8-byte header, so a value under 8 is corrupt. A length of 13 gives 5
    // bytes of text.
    if (length < kDbt4MemoHeaderSize || start + length > file_.size()) {
        error = corrupt(block, "has a bad length " + std::to_string(length));
        return false;
    }
    data.resize(static_cast<size_t>(length - kDbt4MemoHeaderSize));
    return file_.readAt(start + kDbt4MemoHeaderSize, data.data(), data.size(), error);
}

bool MemoFile::write(std::string_view data, uint32_t type, uint32_t& block, std::string& error) {
    if (!writable()) {
        error = file_.path() + ": memo file cannot be written";
        return false;
    }
    // A new memo goes at the end of the file, whatever the next-free word says:
    // pointing back, it would overwrite memos records still use; pointing past the
    // end, it would grow the file by more than this memo.
    const uint64_t first = endBlock();
    const uint64_t bytes = kFptBlockHeaderSize + data.size();
    const uint64_t blocks = (bytes + blockSize_ - 1) / blockSize_;
    // Block numbers and memo lengths are stored in 32 bits, so a memo that would end past that
    // range, or whose text does not fit the length word, is refused.
    if (first + blocks > 0xFFFFFFFFu || data.size() > 0xFFFFFFFFu) {
        error = file_.path() + ": memo file full";
        return false;
    }
    // Pads the memo to whole blocks with zeros: 100 bytes of text with 64-byte blocks makes 108
    // bytes, which is 2 blocks or 128 bytes.
    std::vector<uint8_t> image(static_cast<size_t>(blocks * blockSize_), 0);
    put32be(image.data(), type);
    put32be(image.data() + 4, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), image.begin() + kFptBlockHeaderSize);
    if (!file_.writeAt(first * blockSize_, image.data(), image.size(), error)) return false;
    uint8_t next[4];
    put32be(next, static_cast<uint32_t>(first + blocks));
    // The next-free word is written only after the memo itself. If this write fails, the memo
    // stays on disk but no block is returned.
    if (!file_.writeAt(kFptNextFree, next, sizeof next, error)) return false;
    // The cached next-free value follows the header only once both writes have succeeded.
    nextFree_ = static_cast<uint32_t>(first + blocks);
    block = static_cast<uint32_t>(first);
    return true;
}

}  // namespace platform::xbase
