#include "app/tool/tool.h"

#include <cctype>
#include <iostream>

#include "app/tool/table_commands.h"

namespace {

const char* const kUsage =
    "usage: tallisk-tool init DIR [--switch-command CMD]\n"
    "       tallisk-tool add-drive DIR LETTER DISKNUM\n"
    "       tallisk-tool dump FILE [--tag NAME]\n"
    "       tallisk-tool check FILE\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

bool isDiscNumber(const std::string& text) {
    return !text.empty() && text.size() <= 3 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

bool isDriveLetter(const std::string& text) {
    return text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
}

}  // namespace

int runTool(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    const std::string& command = args[0];
    // Options never stand where a path goes: "init --help" must not make a folder.
    if (args.size() > 1 && args[1].starts_with("-")) return usage();
    if (command == "init" &&
        (args.size() == 2 || (args.size() == 4 && args[2] == "--switch-command")))
        return tool::initFolder(args[1], args.size() == 4 ? args[3] : "");
    if (command == "add-drive" && args.size() == 4 && isDriveLetter(args[2]) &&
        isDiscNumber(args[3]))
        return tool::addDrive(args[1], args[2], args[3]);
    if (command == "dump" && (args.size() == 2 || (args.size() == 4 && args[2] == "--tag")))
        return tool::dumpTable(args[1], args.size() == 4 ? args[3] : "");
    if (command == "check" && args.size() == 2) return tool::checkTable(args[1]);
    return usage();
}
