#include "app/tool/tool.h"
#include "platform/process_start.h"

int main(int argc, char** argv) {
    // Before anything is opened, so no table can take the place of standard output.
    if (!platform::keepStandardDescriptorsSafe()) return 2;
    return runTool(std::vector<std::string>(argv + 1, argv + argc));
}
