#include "config/config_run.h"

void runConfiguration() {}
