// ofThread: start, cooperative stop and wait for a worker thread (Poco Thread + Runnable).
#include "ofThread.h"

#include <exception>

#include <Poco/Exception.h>

#include "ofGuardedCall.h"
#include "ofLog.h"
#include "ofUtils.h"

ofThread::ofThread() { thread.setName("Thread " + ofIntToText(thread.id())); }

ofThread::~ofThread() {
  if (thread.isRunning()) {
    threadRunning = false;
    // Leaving the worker running on a destroyed object would let it read freed memory: wait for
    // it, unless this destructor runs on the worker itself (which cannot wait for itself).
    if (!calledFromOwnThread()) {
      thread.join();
      needsJoin = false;
    }
  }
  if (!calledFromOwnThread()) reapFinishedThread();
}

bool ofThread::calledFromOwnThread() const { return Poco::Thread::current() == &thread; }

void ofThread::reapFinishedThread() {
  if (!needsJoin) return;
  thread.join();  // the worker has returned already; this only releases it
  needsJoin = false;
}

void ofThread::startThread(bool blockingIn, bool verboseIn) {
  if (thread.isRunning()) {
    ofLogWarning(getThreadName()) << "cannot start, thread already running";
    return;
  }
  reapFinishedThread();
  threadRunning = true;
  blocking = blockingIn;
  verbose = verboseIn;
  ofSetLogThreshold(getThreadName(), verboseIn ? LOG_VERBOSE : LOG_NOTICE);
  try {
    thread.start(*this);
    needsJoin = true;
  } catch (const Poco::Exception& e) {
    threadRunning = false;
    ofLogError(getThreadName()) << "cannot start thread: " << e.displayText();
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
    if (!calledFromOwnThread()) reapFinishedThread();
    return;
  }
  const std::string name = getThreadName();
  if (stop) {
    threadRunning = false;
    ofLogVerbose(name) << "signaled to stop";
  }
  ofLogVerbose(name) << "waiting to stop";
  if (calledFromOwnThread()) {
    ofLogWarning(name) << "waitForThread should only be called from outside the thread";
    return;
  }
  thread.join();
  needsJoin = false;
}

std::string ofThread::getThreadName() const { return thread.getName(); }

bool ofThread::lock() {
  if (blocking) {
    mutex.lock();
    return true;
  }
  return mutex.tryLock();
}

void ofThread::unlock() { mutex.unlock(); }

void ofThread::run() {
  const std::string name = getThreadName();
  ofLogVerbose(name) << "started";
  // Nothing may escape the worker: an escaping exception would end the process.
  ofGuardedCall(name, "threadedFunction ended with an exception", "threadedFunction ended with an exception",
                [this] { threadedFunction(); });
  threadRunning = false;
  ofLogVerbose(name) << "stopped";
}

void ofThread::threadedFunction() { ofLogWarning(getThreadName()) << "override threadedFunction with your own"; }
