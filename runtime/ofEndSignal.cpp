#include "ofEndSignal.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t caught = 0;

// Async-signal-safe: notes the first signal and nothing else.
extern "C" void noteEndSignal(int signo) {
  if (caught == 0) caught = signo;
}

}  // namespace

void ofCatchEndSignals() {
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction was {};
    if (sigaction(signo, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
    struct sigaction now {};
    now.sa_handler = noteEndSignal;
    sigemptyset(&now.sa_mask);
    // No SA_RESTART: a wait the loop is in returns at once. Once caught, the signal's own default
    // action is back for the next one.
    now.sa_flags = SA_RESETHAND;
    sigaction(signo, &now, nullptr);
  }
}

int ofEndSignal() { return caught; }

int ofEndSignalStatus(int signo) { return 128 + signo; }

const char* ofEndSignalName(int signo) {
  switch (signo) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "an ending signal";
  }
}
