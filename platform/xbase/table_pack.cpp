// Packing a table: the packed files are written beside the old ones and renamed
// into place behind a marker file, and an interrupted pack is finished or discarded
// when the table is next opened.

#include <cerrno>
#include <cstring>

#include "platform/xbase/file_system.h"
#include "platform/xbase/layout.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_internal.h"

namespace platform::xbase {

using namespace layout;

bool Table::writePacked(const std::string& dataPath, const std::string& memoNewPath, uint32_t& kept,
                        std::string& error) {
    DataFile out;
    if (!out.create(dataPath, error)) return false;
    MemoFile memoOut;
    const bool rewriteMemo = !memoNewPath.empty();
    if (rewriteMemo &&
        !memoOut.create(memoNewPath, static_cast<uint16_t>(memo_.blockSize()), error))
        return false;
    std::vector<uint8_t> header = header_;
    std::vector<uint8_t> chunk;
    std::vector<uint8_t> record(recordLength_);
    std::string text;
    kept = 0;
    uint64_t at = headerLength_;
    for (uint32_t n = 1; n <= count_; ++n) {
        if (!read(n, record.data(), error)) return false;
        if (record[0] == kDeletedMark) continue;
        if (rewriteMemo) {
            for (const FieldLayout& field : fields_) {
                if (!isMemoField(field)) continue;
                // Each memo keeps its type (text, or picture and binary data).
                bool valid = true;
                uint32_t block = memoPointer(field, record.data(), valid), type = kFptTextType;
                if (!valid) {
                    error = path_ + ": record " + std::to_string(n) + " field " + field.name +
                            " holds no valid memo pointer";
                    return false;
                }
                if (block != 0 && !memo_.read(block, text, error, &type)) return false;
                if (block == 0) text.clear();
                block = 0;
                if (!text.empty() && !memoOut.write(text, type, block, error)) return false;
                setMemoPointer(field, record.data(), block);
            }
        }
        chunk.insert(chunk.end(), record.begin(), record.end());
        ++kept;
        if (chunk.size() >= kAppendBuffer) {
            if (!out.writeAt(at, chunk.data(), chunk.size(), error)) return false;
            at += chunk.size();
            chunk.clear();
        }
    }
    chunk.push_back(kEndOfFile);
    put32(header.data() + kRecordCount, kept);
    return out.writeAt(at, chunk.data(), chunk.size(), error) &&
           out.writeAt(0, header.data(), header.size(), error) && out.sync(error) &&
           (!rewriteMemo || memoOut.sync(error));
}

bool Table::pack(std::string& error) {
    if (const std::string& reason = readOnlyReason(); !reason.empty()) {
        error = "cannot pack " + path_ + ": " + reason;
        return false;
    }
    if (!flush(error)) return false;
    std::vector<Replacement> replacements{{path_ + kNewSuffix, path_}};
    const bool rewriteMemo = memo_.isOpen() && memo_.kind() == MemoFile::Kind::Fpt;
    if (rewriteMemo) replacements.push_back({memoPath_ + kNewSuffix, memoPath_});
    uint32_t kept = 0;
    // The new data file goes last: open looks for the others only while it exists.
    auto discard = [&replacements] {
        for (auto r = replacements.rbegin(); r != replacements.rend(); ++r) removeFile(r->fresh);
    };
    if (!writePacked(replacements[0].fresh, rewriteMemo ? replacements[1].fresh : "", kept,
                     error)) {
        discard();
        return false;
    }
    if (index_) {
        const std::string fresh = indexPath_ + kNewSuffix;
        replacements.push_back({fresh, indexPath_});
        if (!copyFile(indexPath_, fresh, error)) {
            discard();
            return false;
        }
        // The packed records, read back from the new file, feed the new index.
        std::unique_ptr<Table> packed(new Table());
        packed->path_ = replacements[0].fresh;
        packed->header_.assign(headerLength_, 0);
        std::unique_ptr<CompoundIndex> index =
            CompoundIndex::open(fresh, fields_, recordLength_, error);
        auto unread = std::make_shared<std::string>();
        bool rebuilt = index && packed->file_.open(packed->path_, false, error) &&
                       packed->file_.readAt(0, packed->header_.data(), headerLength_, error) &&
                       packed->parseHeader(packed->header_.data(), headerLength_, error) &&
                       index->rebuild(packed->recordSource(unread), error);
        if (rebuilt && !unread->empty()) {
            error = *unread;
            rebuilt = false;
        }
        rebuilt = rebuilt && index->flush(error);
        index.reset();
        packed.reset();
        if (!rebuilt) {
            discard();
            return false;
        }
    }
    if (!commitPack(replacements, error)) {
        discard();
        return false;
    }
    const OpenOptions options = options_;
    const std::string path = path_;
    index_.reset();
    memo_.close();  // flushed above; the packed files replace them
    file_.close();
    return recoverInterruptedPack(path, error) && load(path, options, error);
}

// The marker is the commit point: once it exists under its own name, open finishes
// the renames. It is written whole under another name first, so a crash never
// leaves a marker that lists only some of the files.
bool Table::commitPack(const std::vector<Replacement>& replacements, std::string& error) {
    const std::string marker = path_ + kPackMarker;
    const std::string draft = marker + kNewSuffix;
    std::string lines;
    for (const Replacement& r : replacements)
        lines += baseName(r.fresh) + '\t' + baseName(r.target) + '\n';
    DataFile out;
    if (out.create(draft, error) && out.writeAt(0, lines.data(), lines.size(), error) &&
        out.sync(error) && out.close(error) && renameFile(draft, marker, error) &&
        syncFolder(marker, error))
        return true;
    out.close();
    // Without its name on disc the marker may yet come back after a crash: then open
    // finishes a pack whose files are all whole, which is as good.
    if (!fileExists(marker))
        removeFile(draft);
    else
        removeFile(marker);
    return false;
}

namespace {

// The marker's lines, each "new name<TAB>name it replaces"; false when it cannot be read.
bool readPackMarker(const std::string& marker,
                    std::vector<std::pair<std::string, std::string>>& renames, std::string& error) {
    DataFile in;
    std::string text;
    if (!in.open(marker, false, error)) return false;
    text.resize(in.size());
    if (!in.readAt(0, text.data(), text.size(), error)) return false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            renames.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return true;
}

}  // namespace

bool recoverInterruptedPack(const std::string& tablePath, std::string& error) {
    const std::string marker = tablePath + kPackMarker;
    const std::string folder = folderOf(tablePath);
    if (fileExists(marker)) {
        // Every rename must be done before the marker goes: it alone knows them.
        std::vector<std::pair<std::string, std::string>> renames;
        bool ok = readPackMarker(marker, renames, error);
        for (const auto& [fresh, target] : renames) {
            if (!ok) break;
            if (fileExists(folder + fresh)) ok = renameFile(folder + fresh, folder + target, error);
        }
        if (ok) ok = syncFolder(tablePath, error);
        if (ok && !removeFile(marker)) {
            error = "cannot remove " + marker + ": " + std::strerror(errno);
            ok = false;
        }
        if (!ok) error = "cannot finish the interrupted pack of " + tablePath + ": " + error;
        return ok;
    }
    // No marker: a pack stopped before its commit point; its new files are waste.
    // The new data file is made first and removed last, so without it there are
    // none, and the folder need not be searched for the companions.
    if (fileExists(marker + kNewSuffix)) removeFile(marker + kNewSuffix);
    if (!fileExists(tablePath + kNewSuffix)) return true;
    for (const std::string& companion :
         {findCompanion(tablePath, memoExtension(tablePath, false)),
          findCompanion(tablePath, indexExtension(tablePath)), tablePath})
        if (!companion.empty() && fileExists(companion + kNewSuffix))
            removeFile(companion + kNewSuffix);
    return true;
}

}  // namespace platform::xbase
