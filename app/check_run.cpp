#include "app/check_run.h"

void runCheckAndIndex() {}
