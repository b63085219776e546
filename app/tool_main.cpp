#include "app/tool/tool.h"

int main(int argc, char** argv) {
    return runTool(std::vector<std::string>(argv + 1, argv + argc));
}
