// The signals that ask a program to end (SIGINT from Ctrl-C, SIGTERM, SIGHUP when the terminal
// goes): caught so that it ends in order, finishing what it writes, instead of being cut off. The
// handler only notes the signal; the frame loop (and a run without a window) polls for it.
#pragma once

// Catches SIGINT, SIGTERM and SIGHUP, each unless it was ignored when the program started (nohup,
// a background job of a shell): the first one caught is noted for ofEndSignal. A second signal of
// the same kind takes its default action, so a program that does not end can still be stopped.
// Main thread, once at start-up.
void ofCatchEndSignals();
// The number of the ending signal caught, 0 while none was. Any thread.
int ofEndSignal();
// The exit status of a program ended by the signal: 128 + its number, as a shell gives.
int ofEndSignalStatus(int signo);
// "SIGTERM", "SIGINT", "SIGHUP", else "an ending signal".
const char* ofEndSignalName(int signo);
