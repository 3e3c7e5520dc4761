#include "ofEndSignal.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace {

// Lock-free, so the handler may set it and any thread may read it.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Async-signal-safe: notes the first signal and nothing else.
extern "C" void noteEndSignal(int signo) {
  int none = 0;
  caught.compare_exchange_strong(none, signo);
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

int ofEndSignal() { return caught.load(); }

int ofEndSignalStatus(int signo) { return 128 + signo; }

const char* ofEndSignalName(int signo) {
  switch (signo) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "an ending signal";
  }
}
