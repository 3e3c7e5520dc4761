// ofThread: base class for objects that run a loop on a worker thread of their own.
// A derived class overrides threadedFunction() with a loop that keeps going while
// isThreadRunning(); the owner starts it, asks it to stop (cooperatively) and waits for it.
// Every message of this class is logged under the thread's name ("Thread <id>").
#pragma once

#include <atomic>
#include <string>

#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

class ofThread : public Poco::Runnable {
 public:
  ofThread();
  // Clears the running flag and, unless called on the worker itself, waits for the worker to
  // return. A derived class whose loop uses its own members must stop and wait for the thread in
  // its own destructor: by the time this one runs, the derived part is already gone.
  ~ofThread() override;

  ofThread(const ofThread&) = delete;
  ofThread& operator=(const ofThread&) = delete;

  // Starts the worker; warns and does nothing if it is already running. verbose makes the
  // thread's own verbose lines ("started", "stopped", ...) visible. blocking is kept for lock().
  void startThread(bool blocking = true, bool verbose = false);
  // Asks the loop to end by clearing the running flag (only while the worker is alive).
  void stopThread();
  // The loop condition: true from startThread until stopped or the loop has returned.
  bool isThreadRunning() const;
  // Waits until the worker has returned (no timeout); with stop, clears the running flag first.
  // Called on the worker itself, it warns and returns at once.
  void waitForThread(bool stop = true);
  // "Thread " followed by the worker's numeric id.
  std::string getThreadName() const;

  // Takes the lock offered to derived classes: waits for it when started blocking, otherwise only
  // tries; returns whether it is held. Recursive.
  bool lock();
  // Releases the lock taken with lock().
  void unlock();

  // Poco's entry point on the new thread; not to be overridden.
  void run() override;

 protected:
  // The worker's loop; the default only warns that it should be overridden.
  virtual void threadedFunction();

  Poco::Mutex mutex;                       // recursive; for derived classes
  std::atomic<bool> threadRunning{false};  // loop condition, shared between owner and worker
  std::atomic<bool> blocking{true};        // lock() waits when true, only tries when false
  std::atomic<bool> verbose{false};        // the thread's module logs verbose lines when true
  Poco::Thread thread;

 private:
  bool calledFromOwnThread() const;
  void reapFinishedThread();  // owner side: join a worker that has already returned

  bool needsJoin = false;  // started and not yet joined; owner side only
};
