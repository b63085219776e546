#pragma once
// Commands on single tables: making the control tables, showing and checking any table.

#include <string>

namespace tool {

int initFolder(const std::string& dir, const std::string& switchCommand);
int addDrive(const std::string& dir, const std::string& letter, const std::string& number);
int dumpTable(const std::string& path, const std::string& tag);
int checkTable(const std::string& path);

}  // namespace tool
