/*
 * Parses the tool's command line and dispatches it to the table and library commands. The first
 * argument names the command. Library commands pull their flags out of any position, while table
 * commands take their operands at fixed positions. Any shape that does not fit prints the usage on
 * stderr and returns 2.
 */
#include "app/tool/tool.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "app/tool/library_commands.h"
#include "app/tool/table_commands.h"

namespace {

// Printed on stderr by usage, and on stdout before kHelp by help.
const char* const kUsage =
    "usage: tallisk-tool init DIR [--switch-command CMD]\n"
    "       tallisk-tool add-drive DIR LETTER DISKNUM\n"
    "       tallisk-tool dump FILE [--tag NAME]\n"
    "       tallisk-tool check FILE\n"
    "       tallisk-tool find PATTERN... [--path PATTERN] [--json]\n"
    "       tallisk-tool verify LETTER [DISKNUM] [--json]\n"
    "       tallisk-tool discs [--json]\n"
    "       tallisk-tool --help\n";

const char* const kHelp =
    "\n"
    "Tables:\n"
    "  init DIR          make the control tables CTL/_GSET.DBF, _CDNDX.DBF, _MDC.DBF in DIR\n"
    "  add-drive DIR LETTER DISKNUM\n"
    "                    add a changer record (DISKNUM 0: a drive without a changer)\n"
    "  dump FILE         show any table's fields and records (--tag NAME: in that tag's order)\n"
    "  check FILE        verify a table, its memo file and its index\n"
    "  init and add-drive take the working folder's lock (CTL/TALLISK.LCK) and end with\n"
    "  status 75 when another run holds it.\n"
    "\n"
    "The catalogue library of the current directory (the folder holding CTL/ and\n"
    "DISKINFO/, as `tallisk /C` uses it). These commands write nothing and run beside a\n"
    "pass without disturbing it.\n"
    "  find PATTERN...   the files whose name matches any PATTERN, in every catalogue:\n"
    "                    where the disc is, catalogue, size, date, DOS path and name.\n"
    "                    DOS wildcards, case ignored: * any characters, ? one, *.* every\n"
    "                    name, *. names without an extension. --path PATTERN filters on\n"
    "                    the directory (\\DATA\\*). Exit 0 found, 1 none, 2 an error (a\n"
    "                    missing or damaged catalogue is named on standard error).\n"
    "  verify LETTER [DISKNUM]\n"
    "                    brings the disc in (with DISKNUM: the switching command, as the\n"
    "                    pass runs it, under the working folder's lock), finds its\n"
    "                    catalogue by its root listing and compares the whole disc with\n"
    "                    it: added, missing, changed files, then \"matches CDnnnnnn.DBF\"\n"
    "                    or \"N differences against CDnnnnnn.DBF\". Exit 0 matches,\n"
    "                    1 differs, 2 cannot tell (drive not ready, disc not registered,\n"
    "                    catalogue missing or damaged, another run holds the lock).\n"
    "  discs             one line per changer record (drive, disc, catalogue, files,\n"
    "                    bytes, newest file date), then catalogues of discs no longer in\n"
    "                    the changer, then totals.\n"
    "  --json            one JSON object per line instead of aligned text.\n"
    "\n"
    "Drive letters are mapped by TALLISK_DRIVES, as for `tallisk /C`.\n";

// 2 is also the status library commands use for an error.
int usage() {
    std::cerr << kUsage;
    return 2;
}

int help() {
    std::cout << kUsage << kHelp;
    return 0;
}

// Takes "--json" out of the arguments; true when it was there.
bool takeFlag(std::vector<std::string>& args, const std::string& flag) {
    // Only the first occurrence is removed; a repeated flag stays behind and is rejected later as
    // an option.
    const auto at = std::find(args.begin(), args.end(), flag);
    if (at == args.end()) return false;
    args.erase(at);
    return true;
}

// --path must have a value, and only the first --path is taken. Anything else that starts with
// "-", such as a second --path, is refused instead of being read as a name pattern.
int find(std::vector<std::string> args) {
    const bool json = takeFlag(args, "--json");
    std::string path;
    const auto at = std::find(args.begin(), args.end(), "--path");
    if (at != args.end()) {
        if (at + 1 == args.end()) return usage();
        path = *(at + 1);
        args.erase(at, at + 2);
    }
    if (args.empty()) return usage();
    for (const std::string& pattern : args)
        if (pattern.starts_with("-")) return usage();
    return tool::findFiles(args, path, json);
}

// One to three digits, so values run from 0 to 999 and the later std::stoi cannot fail.
bool isDiscNumber(const std::string& text) {
    return !text.empty() && text.size() <= 3 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

bool isDriveLetter(const std::string& text) {
    // The cast keeps std::isalpha defined for bytes above 127.
    return text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
}

}  // namespace

int runTool(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") return help();
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // find checks its own arguments.
    if (command == "find") return find(rest);
    if (command == "discs") {
        const bool json = takeFlag(rest, "--json");
        return rest.empty() ? tool::listDiscs(json) : usage();
    }
    if (command == "verify") {
        const bool json = takeFlag(rest, "--json");
        // One drive letter and an optional disc number. Without a number, verifyDisc receives 0.
        if (rest.empty() || rest.size() > 2 || !isDriveLetter(rest[0]) ||
            (rest.size() == 2 && !isDiscNumber(rest[1])))
            return usage();
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0][0])));
        return tool::verifyDisc(letter, rest.size() == 2 ? std::stoi(rest[1]) : 0, json);
    }
    // Options never stand where a path goes: "init --help" must not make a folder.
    if (args.size() > 1 && args[1].starts_with("-")) return usage();
    // Accepts either "init DIR" or "init DIR --switch-command CMD"; otherwise the switch command
    // is empty.
    if (command == "init" &&
        (args.size() == 2 || (args.size() == 4 && args[2] == "--switch-command")))
        return tool::initFolder(args[1], args.size() == 4 ? args[3] : "");
    // The letter is passed as typed; addDrive converts it to upper case.
    if (command == "add-drive" && args.size() == 4 && isDriveLetter(args[2]) &&
        isDiscNumber(args[3]))
        return tool::addDrive(args[1], args[2], args[3]);
    // "dump FILE" lists records in table order, and "--tag NAME" lists them in that tag's order.
    if (command == "dump" && (args.size() == 2 || (args.size() == 4 && args[2] == "--tag")))
        return tool::dumpTable(args[1], args.size() == 4 ? args[3] : "");
    if (command == "check" && args.size() == 2) return tool::checkTable(args[1]);
    // Reached by an unknown command or an argument count that does not fit.
    return usage();
}
