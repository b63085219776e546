#pragma once

// The check-and-index run: every changer entry visited, new discs catalogued.
void runCheckAndIndex();
