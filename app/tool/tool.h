#pragma once
// tallisk-tool: the commands beside the program, for making, showing and checking
// tables and for using the catalogue library of a working folder.

#include <string>
#include <vector>

// Runs one command line (without the program name); returns the exit status.
int runTool(const std::vector<std::string>& args);
