#pragma once
// A polite kill (SIGINT, SIGTERM, SIGHUP) of the check-and-index run, met at the
// run's safe points: between changer records, after the switching command, at each
// directory of a walk.

// When a stop was asked for: says so on the console and ends the run (RunAbort).
void stopIfAsked();
