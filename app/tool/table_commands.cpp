/*
 * Carries out the commands that work on single tables. dump and check open any table for reading
 * and report problems on stderr, while init and add-drive write the control tables in DIR/CTL/
 * after taking the working folder's lock. Each command returns its exit status: 0, 1 when check
 * finds problems, kError, or the lock's refusal status.
 */
#include "app/tool/table_commands.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <iostream>
#include <vector>

#include "app/tool/folder_lock.h"
#include "app/tool/tool_text.h"
#include "data/control_tables.h"
#include "platform/xbase/table_reader.h"

namespace tool {

using platform::xbase::TableReader;

namespace {

std::unique_ptr<TableReader> openForReading(const std::string& path) {
    // complain reports the open failure, and the caller only needs to test for null.
    std::string error;
    std::unique_ptr<TableReader> table = TableReader::open(path, true, error);
    if (!table) complain(error);
    return table;
}

// Copies each field's name, type and width into the form createTable takes.
std::vector<platform::xbase::FieldDefinition> fieldDefinitions(
    const data::tables::ControlTable& table) {
    std::vector<platform::xbase::FieldDefinition> out;
    for (const data::tables::FieldDefinition& f : table.fields)
        out.push_back({f.name, f.type, static_cast<uint32_t>(f.width)});
    return out;
}

std::string controlFolder(const std::string& dir) {
    return dir + "/CTL/";
}

// The lock, for a command about to write; 0 or the exit status, told on stderr.
int lockOrSay(const std::string& dir) {
    std::string message;
    // A non-zero result is the exit status the command ends with.
    const int refused = lockWorkingFolder(dir, message);
    if (refused != 0) std::cerr << message << "\n";
    return refused;
}

}  // namespace

int dumpTable(const std::string& path, const std::string& tag) {
    std::unique_ptr<TableReader> table = openForReading(path);
    if (!table) return kError;
    // Warnings are printed but do not stop the dump.
    for (const std::string& warning : table->warnings())
        std::cerr << "warning: " << warning << "\n";
    char version[8];
    // Two hex digits with "0x" and the terminator fit in eight bytes.
    std::snprintf(version, sizeof version, "0x%02X", table->version());
    std::cout << path << ": version " << version << ", " << table->recordCount()
              << " records, header " << table->headerLength() << ", record "
              << table->recordLength() << "\n";
    for (const auto& f : table->fields()) {
        // Fields of type '0' are left out here and in the record lines below, so the two stay
        // aligned.
        if (f.type == '0') continue;
        std::cout << "  " << f.name << " " << f.type << "(" << f.length;
        if (f.decimals) std::cout << "," << static_cast<int>(f.decimals);
        std::cout << ")\n";
    }
    for (const auto& t : table->tags())
        std::cout << "  tag " << t.name << ": " << t.keyExpression
                  << (t.forExpression.empty() ? "" : " FOR " + t.forExpression) << "\n";
    std::vector<uint32_t> order;
    std::string error;
    if (!tag.empty()) {
        // A tag can only be walked through an index.
        if (!table->hasIndex()) {
            complain(path + " has no index");
            return kError;
        }
        const bool scanned = table->scanTag(
            tag,
            [&](std::string_view, uint32_t number) {
                // Collects record numbers in the order the tag yields them.
                order.push_back(number);
                return true;
            },
            error);
        if (!scanned) {
            complain(error);
            return kError;
        }
    } else {
        // Without a tag, every record number from 1 to recordCount is listed in table order.
        for (uint32_t n = 1; n <= table->recordCount(); ++n) order.push_back(n);
    }
    std::vector<uint8_t> record(table->recordLength());
    int status = 0;
    for (uint32_t n : order) {
        // A record that cannot be read is reported and skipped. The dump goes on but ends with
        // kError.
        if (!table->read(n, record.data(), error)) {
            complain(error);
            status = kError;
            continue;
        }
        // A leading '*' marks a record as deleted.
        std::cout << n << (record[0] == '*' ? " *" : "  ");
        const char* separator = " ";
        for (const auto& f : table->fields()) {
            if (f.type == '0') continue;
            std::cout << separator << printable(table->fieldText(f, record.data()));
            // The first value follows a blank, and the rest are separated by "|".
            separator = "|";
        }
        std::cout << "\n";
    }
    return status;
}

int checkTable(const std::string& path) {
    std::unique_ptr<TableReader> table = openForReading(path);
    if (!table) return kError;
    std::vector<std::string> problems;
    const bool ok = table->check(problems);
    // The note prints whether or not the check passed.
    if (!table->indexRefusal().empty())
        std::cout << "note: writes would be refused: " << table->indexRefusal() << "\n";
    for (const std::string& problem : problems) std::cout << "problem: " << problem << "\n";
    const size_t tags = table->tags().size();
    std::cout << (ok ? "OK: " : "FAILED: ") << path << ": " << table->recordCount() << " records"
              << (table->memoPath().empty() ? "" : ", memo " + table->memoPath())
              << (table->hasIndex()
                      ? ", index " + table->indexPath() + " with " + std::to_string(tags) + " tags"
                      : "")
              << "\n";
    // A table that cannot be opened returns kError earlier, so 1 means it opened but failed the
    // check.
    return ok ? 0 : 1;
}

// mkdir results are ignored, so an existing DIR or CTL is fine. The lock is taken only after both
// folders exist.
int initFolder(const std::string& dir, const std::string& switchCommand) {
    const std::string ctl = controlFolder(dir);
    ::mkdir(dir.c_str(), 0777);
    ::mkdir(ctl.c_str(), 0777);
    if (const int refused = lockOrSay(dir); refused != 0) return refused;
    for (const data::tables::ControlTable& table :
         {data::tables::kSettings, data::tables::kRegistry, data::tables::kChangers}) {
        const std::string existing = platform::xbase::companionFile(ctl + table.file, "DBF");
        // Any one of the three tables already present stops the command before anything is
        // created.
        if (!existing.empty()) {
            complain(existing + " exists; not overwriting");
            return kError;
        }
    }
    using platform::xbase::createTable;
    std::string error;
    // The steps short-circuit, so after a failure any tables created before it stay on disk. The
    // settings table gets a single record holding the switch command and HIGHNDX "1".
    const bool made =
        createTable(ctl + data::tables::kSettings.file, fieldDefinitions(data::tables::kSettings),
                    error) &&
        platform::xbase::appendRecord(ctl + data::tables::kSettings.file,
                                      {{"XDISK_CMD", switchCommand}, {"HIGHNDX", "1"}}, error) &&
        createTable(ctl + data::tables::kRegistry.file, fieldDefinitions(data::tables::kRegistry),
                    error) &&
        createTable(ctl + data::tables::kChangers.file, fieldDefinitions(data::tables::kChangers),
                    error);
    if (!made) {
        complain(error);
        return kError;
    }
    std::cout << "Created " << ctl << data::tables::kSettings.file << ", "
              << data::tables::kRegistry.file << " (+ .FPT) and " << data::tables::kChangers.file
              << "\n";
    return 0;
}

int addDrive(const std::string& dir, const std::string& letter, const std::string& number) {
    if (const int refused = lockOrSay(dir); refused != 0) return refused;
    std::string error;
    // The caller has checked that `letter` is one alphabetic character, so letter[0] exists.
    const std::string upperLetter(1, static_cast<char>(std::toupper(letter[0])));
    // DISKNUM is stored as given; per the help text, 0 means a drive without a changer.
    if (!platform::xbase::appendRecord(controlFolder(dir) + data::tables::kChangers.file,
                                       {{"DRIVELTR", upperLetter}, {"DISKNUM", number}}, error)) {
        complain(error);
        return kError;
    }
    return 0;
}

}  // namespace tool
