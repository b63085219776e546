#include "app/check_run.h"
#include "app/launcher.h"
#include "config/config_run.h"

int main(int argc, char** argv) {
    return launch(chooseRunMode(argc, argv), {runCheckAndIndex, runConfiguration});
}
