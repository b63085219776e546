// Making a new table: the header image, the empty memo file and index.

#include <cctype>
#include <set>

#include "platform/text.h"
#include "platform/xbase/layout.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_internal.h"

namespace platform::xbase {

using namespace layout;

// The name is trimmed before upper-casing and cutting, so "Amount  " and "amount" both become
// "AMOUNT". Names that only differ after the tenth letter become equal here, which is left for
// layOutFields to catch.
bool normaliseFieldDefinition(FieldLayout& field) {
    field.name = upperAscii(trimRight(field.name)).substr(0, 10);
    field.type = static_cast<char>(std::toupper(static_cast<unsigned char>(field.type)));
    switch (field.type) {
        case 'D':
            // Whatever width and decimals the caller gave are overwritten for D, L and M fields.
            field.length = 8, field.decimals = 0;
            break;
        case 'L':
            field.length = 1, field.decimals = 0;
            break;
        case 'M':
            field.length = 10, field.decimals = 0;
            break;
        case 'C':
            field.decimals = 0;
            // Up to 65535 is allowed because headerImage stores the high byte of a character width
            // in the decimals byte.
            if (field.length < 1 || field.length > 65535) return false;
            break;
        case 'N':
        // A width-5 field may have 3 decimals (3 + 2 = 5) but not 4. Zero decimals skip the test.
        case 'F':
            // Decimals leave room for the point and a digit before it.
            if (field.length < 1 || field.length > 20 ||
                (field.decimals > 0 && field.decimals + 2u > field.length))
                return false;
            break;
        default:
            return false;
    }
    // The name is checked only after the type, so a name that is all blanks fails here.
    return !field.name.empty();
}

namespace {

// Covers the whole record, the deletion byte included, since the length is stored in 16 bits.
constexpr uint32_t kLongestRecord = 65535;

// The header of a new table (the field offsets set), followed by the end-of-file mark.
std::vector<uint8_t> headerImage(const std::vector<FieldLayout>& fields, uint32_t recordLength,
                                 bool memo, bool indexed) {
    // The image is one byte longer than headerLength so that it can carry the end-of-file mark
    // after the header terminator.
    const uint32_t headerLength = static_cast<uint32_t>(kDescriptorSize * fields.size() + 33);
    std::vector<uint8_t> image(headerLength + 1, 0);
    image[kVersion] = memo ? kFoxProMemo : kDbase3;
    put16(image.data() + kHeaderLength, static_cast<uint16_t>(headerLength));
    put16(image.data() + kRecordLength, static_cast<uint16_t>(recordLength));
    // The production-index flag is set only when tags are given, and it is what tells open to look
    // for the CDX file.
    image[kTableFlags] = indexed ? kProductionIndex : 0;
    image[kCodePage] = kCodePage437;
    for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t* d = image.data() + kHeaderSize + i * kDescriptorSize;
        const FieldLayout& field = fields[i];
        // The name is at most 10 bytes after normalising. The rest of the name slot stays zero
        // from the image's initial fill.
        std::copy(field.name.begin(), field.name.end(), d + kFieldName);
        d[kFieldType] = static_cast<uint8_t>(field.type);
        put32(d + kFieldDisplacement, field.offset);
        // Character fields wider than 255 keep the high byte of the width in place of
        // the decimals.
        d[kFieldWidth] = static_cast<uint8_t>(field.length & 0xFF);
        // A width of 300 is stored as 44 in the width byte and 1 in the decimals byte.
        d[kFieldDecimals] =
            field.type == 'C' ? static_cast<uint8_t>(field.length >> 8) : field.decimals;
    }
    image[headerLength - 1] = kHeaderTerminator;
    image[headerLength] = kEndOfFile;
    return image;
}

// Normalises the fields and gives them offsets; false with the reason when one cannot
// be created or the record would be too long.
bool layOutFields(const std::string& path, std::vector<FieldLayout>& fields, uint32_t& recordLength,
                  std::string& error) {
    if (fields.empty()) {
        error = "cannot create " + path + ": no fields";
        return false;
    }
    // Byte 0 of each record is the deletion mark, so the first field starts at offset 1.
    uint32_t offset = 1;
    std::set<std::string> names;
    for (FieldLayout& field : fields) {
        // The type is tested before normalising so that the message can name an unsupported type.
        // normaliseFieldDefinition would reject it only with the generic message.
        const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(field.type)));
        if (type != 'C' && type != 'N' && type != 'F' && type != 'D' && type != 'L' &&
            type != 'M') {
            error = "cannot create " + path + ": field " +
                    upperAscii(trimRight(field.name)).substr(0, 10) + " has type " +
                    std::string(1, type) + ", which this engine does not create";
            return false;
        }
        // Duplicates are checked on the normalised names, so "name" and "NAME " clash.
        if (!normaliseFieldDefinition(field) || !names.insert(field.name).second) {
            error = "cannot create " + path + ": bad definition of field '" + field.name + "'";
            return false;
        }
        // For C(10) followed by N(5), the offsets are 1 and 11 and the record length is 16.
        field.offset = offset;
        offset += field.length;
    }
    if (offset > kLongestRecord) {
        error = "cannot create " + path + ": records longer than 65535 bytes";
        return false;
    }
    // The header length is also stored in 16 bits.
    if (kDescriptorSize * fields.size() + 33 > 65535) {
        error = "cannot create " + path + ": too many fields";
        return false;
    }
    recordLength = offset;
    return true;
}

// Only M needs checking, because layOutFields has already refused every other memo type.
bool hasMemo(const std::vector<FieldLayout>& fields) {
    for (const FieldLayout& field : fields)
        if (field.type == 'M') return true;
    return false;
}

}  // namespace

std::unique_ptr<Table> Table::create(const std::string& path, std::vector<FieldLayout> fields,
                                     const std::vector<TagDefinition>& tags, std::string& error) {
    uint32_t offset = 0;
    if (!layOutFields(path, fields, offset, error)) return nullptr;
    const bool memo = hasMemo(fields);
    const std::vector<uint8_t> image = headerImage(fields, offset, memo, !tags.empty());

    // A marker left by an earlier pack of this path would otherwise be finished on the next open
    // and rename old files over the new table.
    if (!recoverInterruptedPack(path, error)) return nullptr;
    DataFile file;
    if (!file.create(path, error) || !file.writeAt(0, image.data(), image.size(), error))
        return nullptr;
    std::unique_ptr<Table> table(new Table());
    table->path_ = path;
    table->file_ = std::move(file);
    table->file_.setReadAhead(kReadAhead);
    // header_ keeps the header without the end-of-file byte, just as open reads it.
    table->header_.assign(image.begin(), image.end() - 1);
    // The header is parsed from the image so that fields_ and the lengths are set up exactly as
    // open would set them.
    if (!table->parseHeader(table->header_.data(), table->header_.size(), error)) return nullptr;
    table->changed_ = true;
    // The index is closed first, then the files created so far are removed. Paths not yet set are
    // skipped.
    auto fail = [&]() -> std::unique_ptr<Table> {
        table->index_.reset();
        table->file_.close();
        removeFile(path);
        if (!table->memoPath_.empty()) removeFile(table->memoPath_);
        if (!table->indexPath_.empty()) removeFile(table->indexPath_);
        return nullptr;
    };
    if (memo) {
        table->memoPath_ = companionPath(path, "FPT");
        if (!table->memo_.create(table->memoPath_, kFptDefaultBlockSize, error)) return fail();
    }
    if (!tags.empty()) {
        table->indexPath_ = companionPath(path, indexExtension(path));
        table->index_ =
            CompoundIndex::create(table->indexPath_, table->fields_, offset, tags, error);
        if (!table->index_) return fail();
    }
    // Must follow the memo and index creation, because the write refusal and the way appends are
    // indexed depend on them.
    table->prepareForWrites();
    // The date only: what the index holds is written when the table is closed.
    if (!table->writeHeaderCount(error)) return fail();
    // The new names must survive a crash as well as the bytes written under them.
    if (!syncFolder(path, error)) return fail();
    return table;
}

}  // namespace platform::xbase
