#include "app/check_run.h"
#include "app/launcher.h"
#include "config/config_run.h"
#include "platform/process_start.h"

int main(int argc, char** argv) {
    // Before anything is opened, so no table can take the place of standard output.
    if (!platform::keepStandardDescriptorsSafe()) return 1;
    if (const int refused = lockWorkingFolder(); refused != 0) return refused;
    return launch(chooseRunMode(argc, argv), {runCheckAndIndex, runConfiguration});
}
