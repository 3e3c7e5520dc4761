// ofThread: start, cooperative stop and wait for a worker thread (std::thread).
#include "ofThread.h"

#include "ofGuardedCall.h"
#include "ofLog.h"

namespace {

// Ids count the thread objects of the process from 1.
std::string nextThreadName() {
  static std::atomic<int> count{0};
  return "Thread " + std::to_string(++count);
}

}  // namespace

ofThreadHandle::~ofThreadHandle() {
  if (!thread.joinable()) return;
  // Destroyed on the thread itself, it cannot wait for itself: the thread is let go instead.
  if (isCurrent()) {
    thread.detach();
  } else {
    thread.join();
  }
}

void ofThreadHandle::join() {
  if (!thread.joinable()) return;
  thread.join();
  id = std::thread::id();
}

ofThread::ofThread() : name(nextThreadName()) {}

ofThread::~ofThread() {
  if (thread.isRunning()) {
    threadRunning = false;
    // Leaving the worker running on a destroyed object would let it read freed memory: wait for
    // it, unless this destructor runs on the worker itself (which cannot wait for itself).
    if (!thread.isCurrent()) thread.join();
  }
  // A worker that has returned already is only released here.
  if (!thread.isCurrent()) thread.join();
}

void ofThread::startThread(bool blockingIn, bool verboseIn) {
  if (thread.isRunning()) {
    ofLogWarning(name) << "cannot start, thread already running";
    return;
  }
  thread.join();  // a worker that has returned by itself is released before the next one starts
  threadRunning = true;
  blocking = blockingIn;
  verbose = verboseIn;
  ofSetLogThreshold(name, verboseIn ? LOG_VERBOSE : LOG_NOTICE);
  std::string why;
  if (!thread.start([this] { run(); }, &why)) {
    threadRunning = false;
    ofLogError(name) << "cannot start thread: " << why;
  }
}

void ofThread::stopThread() {
  if (thread.isRunning()) threadRunning = false;
}

bool ofThread::isThreadRunning() const { return threadRunning; }

void ofThread::waitForThread(bool stop) {
  if (!thread.isRunning()) {
    // A worker that has just returned may still be finishing: joining it is what makes everything it
    // did visible to this thread before the caller goes on (and, say, destroys the object).
    if (!thread.isCurrent()) thread.join();
    return;
  }
  if (stop) {
    threadRunning = false;
    ofLogVerbose(name) << "signaled to stop";
  }
  ofLogVerbose(name) << "waiting to stop";
  if (thread.isCurrent()) {
    ofLogWarning(name) << "waitForThread should only be called from outside the thread";
    return;
  }
  thread.join();
}

std::string ofThread::getThreadName() const { return name; }

bool ofThread::lock() {
  if (blocking) {
    mutex.lock();
    return true;
  }
  return mutex.try_lock();
}

void ofThread::unlock() { mutex.unlock(); }

void ofThread::run() {
  ofLogVerbose(name) << "started";
  // Nothing may escape the worker: an escaping exception would end the process.
  std::string what;
  const bool returned = ofGuardedCall(
      name, "threadedFunction ended with an exception", "threadedFunction ended with an exception",
      [this] { threadedFunction(); }, &what);
  if (!returned) {
    ofGuardedCall(name, "threadedFunctionFailed ended with an exception",
                  "threadedFunctionFailed ended with an exception", [&] { threadedFunctionFailed(what); });
  }
  threadRunning = false;
  ofLogVerbose(name) << "stopped";
}

void ofThread::threadedFunction() { ofLogWarning(name) << "override threadedFunction with your own"; }

void ofThread::threadedFunctionFailed(const std::string& /*what*/) {}
