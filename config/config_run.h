#pragma once

// The configuration run: backdrop, first-run dialog and the changer list screen.
void runConfiguration();
