// tallisk-tool: makes the control tables, dumps and checks tables and indexes.
//
//   tallisk-tool init DIR [--switch-command CMD]
//   tallisk-tool add-drive DIR LETTER DISKNUM
//   tallisk-tool dump FILE [--tag NAME]
//   tallisk-tool check FILE

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "data/control_tables.h"
#include "platform/codepage.h"
#include "platform/dos/host_folder.h"
#include "platform/process_start.h"
#include "platform/xbase/data_file.h"
#include "platform/xbase/layout.h"
#include "platform/xbase/table.h"

using namespace platform::xbase;

namespace {

int usage() {
    std::cerr << "usage: tallisk-tool init DIR [--switch-command CMD]\n"
                 "       tallisk-tool add-drive DIR LETTER DISKNUM\n"
                 "       tallisk-tool dump FILE [--tag NAME]\n"
                 "       tallisk-tool check FILE\n";
    return 2;
}

std::vector<FieldLayout> layout(const tables::ControlTable& table) {
    std::vector<FieldLayout> fields;
    for (const tables::FieldSpec& spec : table.fields) {
        FieldLayout f;
        f.name = spec.name;
        f.type = spec.type;
        f.length = static_cast<uint32_t>(spec.width);
        f.decimals = static_cast<uint8_t>(spec.decimals);
        fields.push_back(f);
    }
    return fields;
}

void put(const Table& table, std::vector<uint8_t>& record, const char* name,
         const std::string& value, bool right = false) {
    const FieldLayout& f = table.fields()[static_cast<size_t>(table.findField(name))];
    std::string text = value.substr(0, f.length);
    if (right) text.insert(0, f.length - text.size(), ' ');
    text.resize(f.length, ' ');
    std::copy(text.begin(), text.end(), record.begin() + f.offset);
}

// Escapes what would break one record per line; DOS paths keep their backslashes
// and code page 437 letters show as themselves.
std::string printable(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            platform::appendUtf8(out, platform::cp437ToUnicode(c));
        }
    }
    return out;
}

std::string trimmed(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return std::string(text.substr(0, end));
}

std::string formatJulian(uint32_t day, uint32_t milliseconds) {
    if (day == 0 && milliseconds == 0) return "";
    // Julian day number to the civil calendar.
    long a = static_cast<long>(day) + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4;
    long d = (4 * c + 3) / 1461, e = c - 1461 * d / 4, m = (5 * e + 2) / 153;
    const long dayOfMonth = e - (153 * m + 2) / 5 + 1, month = m + 3 - 12 * (m / 10);
    const long year = 100 * b + d - 4800 + m / 10;
    const uint32_t seconds = milliseconds / 1000;
    char text[96];
    std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld %02u:%02u:%02u", year, month, dayOfMonth,
                  seconds / 3600 % 100, seconds / 60 % 60, seconds % 60);
    return text;
}

std::string fieldValue(const Table& table, const FieldLayout& f, const uint8_t* record) {
    const uint8_t* p = record + f.offset;
    if (Table::isMemoField(f)) {
        std::string memo, error;
        if (!table.readMemo(f, record, memo, error)) return "<" + error + ">";
        return printable(memo);
    }
    switch (f.type) {
        case 'I':
            if (f.length == 4) return std::to_string(static_cast<int32_t>(layout::get32(p)));
            break;
        case 'Y':
        case 'B':
            if (f.length == 8) {
                uint64_t bits = layout::get32(p) | static_cast<uint64_t>(layout::get32(p + 4))
                                                       << 32;
                if (f.type == 'Y') {
                    const auto value = static_cast<int64_t>(bits);
                    char text[40];
                    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(value) / 10000.0);
                    return text;
                }
                double value;
                std::memcpy(&value, &bits, sizeof value);
                char text[40];
                std::snprintf(text, sizeof text, "%.15g", value);
                return text;
            }
            break;
        case 'T':
            if (f.length == 8) return formatJulian(layout::get32(p), layout::get32(p + 4));
            break;
        default:
            break;
    }
    std::string text(reinterpret_cast<const char*>(p), f.length);
    if (f.type == 'N' || f.type == 'F') text.erase(0, text.find_first_not_of(' '));
    return printable(trimmed(text));
}

std::unique_ptr<Table> openForReading(const std::string& path) {
    OpenOptions options;
    options.writable = false;
    options.unannouncedIndex = true;
    std::string error;
    std::unique_ptr<Table> table = Table::open(path, options, error);
    if (!table) std::cerr << "tallisk-tool: " << error << "\n";
    return table;
}

int dump(const std::string& path, const std::string& tag) {
    std::unique_ptr<Table> table = openForReading(path);
    if (!table) return 1;
    for (const std::string& warning : table->warnings())
        std::cerr << "warning: " << warning << "\n";
    char version[8];
    std::snprintf(version, sizeof version, "0x%02X", table->version());
    std::cout << path << ": version " << version << ", " << table->recordCount()
              << " records, header " << table->headerLength() << ", record "
              << table->recordLength() << "\n";
    for (const FieldLayout& f : table->fields()) {
        if (f.type == '0') continue;
        std::cout << "  " << f.name << " " << f.type << "(" << f.length;
        if (f.decimals) std::cout << "," << static_cast<int>(f.decimals);
        std::cout << ")\n";
    }
    if (table->index())
        for (const TagDefinition& t : table->index()->tags())
            std::cout << "  tag " << t.name << ": " << t.keyExpression
                      << (t.forExpression.empty() ? "" : " FOR " + t.forExpression) << "\n";
    std::vector<uint32_t> order;
    std::string error;
    if (!tag.empty()) {
        if (!table->index()) {
            std::cerr << "tallisk-tool: " << path << " has no index\n";
            return 1;
        }
        const bool scanned = table->index()->scan(
            tag,
            [&](std::string_view, uint32_t number) {
                order.push_back(number);
                return true;
            },
            error);
        if (!scanned) {
            std::cerr << "tallisk-tool: " << error << "\n";
            return 1;
        }
    } else {
        for (uint32_t n = 1; n <= table->recordCount(); ++n) order.push_back(n);
    }
    std::vector<uint8_t> record(table->recordLength());
    int status = 0;
    for (uint32_t n : order) {
        if (!table->read(n, record.data(), error)) {
            std::cerr << "tallisk-tool: " << error << "\n";
            status = 1;
            continue;
        }
        std::cout << n << (record[0] == '*' ? " *" : "  ");
        const char* separator = " ";
        for (const FieldLayout& f : table->fields()) {
            if (f.type == '0') continue;
            std::cout << separator << fieldValue(*table, f, record.data());
            separator = "|";
        }
        std::cout << "\n";
    }
    return status;
}

int check(const std::string& path) {
    std::unique_ptr<Table> table = openForReading(path);
    if (!table) return 1;
    std::vector<std::string> problems;
    const bool ok = table->check(problems);
    if (table->index() && !table->index()->readOnlyReason().empty())
        std::cout << "note: writes would be refused: " << table->index()->readOnlyReason() << "\n";
    for (const std::string& problem : problems) std::cout << "problem: " << problem << "\n";
    const size_t tags = table->index() ? table->index()->tags().size() : 0;
    std::cout << (ok ? "OK: " : "FAILED: ") << path << ": " << table->recordCount() << " records"
              << (table->memoPath().empty() ? "" : ", memo " + table->memoPath())
              << (table->index()
                      ? ", index " + table->indexPath() + " with " + std::to_string(tags) + " tags"
                      : "")
              << "\n";
    return ok ? 0 : 1;
}

std::string controlFolder(const std::string& dir) {
    return dir + "/CTL/";
}

constexpr int kLockBusy = 75;

// The lock every run that writes takes, as tallisk does, held until the tool exits:
// 0 when held or when DIR has no CTL folder (nothing to guard), else the exit status.
int lockWorkingFolder(const std::string& dir) {
    // Found in any letter case, as tallisk finds the control tables.
    const std::string folder = platform::dos::findHostName(dir, "CTL");
    if (folder.empty()) return 0;
    const std::string ctl = dir + "/" + folder;
    std::string name = platform::dos::findHostName(ctl, "TALLISK.LCK");
    if (name.empty()) name = "TALLISK.LCK";
    const platform::RunLock lock = platform::lockForRun(ctl + "/" + name);
    switch (lock.state) {
        case platform::RunLockState::Held:
        case platform::RunLockState::NoFolder:
            return 0;
        case platform::RunLockState::Busy:
            std::cerr << "Another Tallisk run is using this working folder (CTL/TALLISK.LCK is "
                         "locked); try again when it has finished.\n";
            return kLockBusy;
        case platform::RunLockState::Failed:
            break;
    }
    std::cerr << "tallisk-tool: cannot lock " << ctl << "/" << name << ": " << lock.detail << "\n";
    return 2;
}

int init(const std::string& dir, const std::string& switchCommand) {
    const std::string ctl = controlFolder(dir);
    ::mkdir(dir.c_str(), 0777);
    ::mkdir(ctl.c_str(), 0777);
    if (const int refused = lockWorkingFolder(dir); refused != 0) return refused;
    for (const tables::ControlTable& table :
         {tables::kSettings, tables::kRegistry, tables::kChangers}) {
        const char* name = table.file;
        const std::string existing =
            findCompanion(ctl + name, std::string(name).substr(std::strlen(name) - 3));
        if (!existing.empty()) {
            std::cerr << "tallisk-tool: " << existing << " exists; not overwriting\n";
            return 1;
        }
    }
    std::string error;
    auto settings =
        Table::create(ctl + tables::kSettings.file, layout(tables::kSettings), {}, error);
    if (settings) {
        std::vector<uint8_t> record(settings->recordLength());
        settings->blankRecord(record.data());
        put(*settings, record, "XDISK_CMD", switchCommand);
        put(*settings, record, "HIGHNDX", "1", true);
        if (!settings->append(record.data(), error) || !settings->close(error)) settings.reset();
    }
    const bool made =
        settings &&
        Table::create(ctl + tables::kRegistry.file, layout(tables::kRegistry), {}, error) &&
        Table::create(ctl + tables::kChangers.file, layout(tables::kChangers), {}, error);
    if (!made) {
        std::cerr << "tallisk-tool: " << error << "\n";
        return 1;
    }
    std::cout << "Created " << ctl << tables::kSettings.file << ", " << tables::kRegistry.file
              << " (+ .FPT) and " << tables::kChangers.file << "\n";
    return 0;
}

int addDrive(const std::string& dir, const std::string& letter, const std::string& number) {
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])) ||
        number.empty() || number.size() > 3 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return usage();
    if (const int refused = lockWorkingFolder(dir); refused != 0) return refused;
    std::string error;
    auto changers = Table::open(controlFolder(dir) + tables::kChangers.file, OpenOptions{}, error);
    if (!changers) {
        std::cerr << "tallisk-tool: " << error << "\n";
        return 1;
    }
    std::vector<uint8_t> record(changers->recordLength());
    changers->blankRecord(record.data());
    put(*changers, record, "DRIVELTR", std::string(1, static_cast<char>(std::toupper(letter[0]))));
    put(*changers, record, "DISKNUM", number, true);
    if (!changers->append(record.data(), error) || !changers->close(error)) {
        std::cerr << "tallisk-tool: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened, so no table can take the place of standard output.
    if (!platform::keepStandardDescriptorsSafe()) return 2;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string& command = args[0];
    // Options never stand where a path goes: "init --help" must not make a folder.
    if (args.size() > 1 && args[1].starts_with("-")) return usage();
    if (command == "init" &&
        (args.size() == 2 || (args.size() == 4 && args[2] == "--switch-command")))
        return init(args[1], args.size() == 4 ? args[3] : "");
    if (command == "add-drive" && args.size() == 4) return addDrive(args[1], args[2], args[3]);
    if (command == "dump" && (args.size() == 2 || (args.size() == 4 && args[2] == "--tag")))
        return dump(args[1], args.size() == 4 ? args[3] : "");
    if (command == "check" && args.size() == 2) return check(args[1]);
    return usage();
}
