// ofThread: base class for objects that run a loop on a worker thread of their own.
// A derived class overrides threadedFunction() with a loop that keeps going while
// isThreadRunning(); the owner starts it, asks it to stop (cooperatively) and waits for it.
// Every message of this class is logged under the thread's name ("Thread <id>").
//
// The thread kit of the program: the sensor's frame cycle, the recorder and the software sensor's
// device clock run on it, so each gets the same start, stop and wait rules and the same guard around
// its body, and they lock with ofMutex held by ofScopedLock.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

// The kit's lock: recursive, so an operation that holds it may call another that takes it again.
using ofMutex = std::recursive_mutex;
// Holds an ofMutex for its scope.
using ofScopedLock = std::unique_lock<ofMutex>;

// The operating-system thread behind an ofThread.
class ofThreadHandle {
 public:
  ofThreadHandle() = default;
  ~ofThreadHandle();
  ofThreadHandle(const ofThreadHandle&) = delete;
  ofThreadHandle& operator=(const ofThreadHandle&) = delete;

  // Runs entry on a new thread; false (nothing started) if the system would not make one.
  template <class F>
  bool start(F entry, std::string* why);
  // Started and not yet out of its entry function.
  bool isRunning() const { return alive; }
  // Started and not yet joined (owner side).
  bool joinable() const { return thread.joinable(); }
  // Waits for the thread to return and releases it (owner side; never on the thread itself).
  void join();
  // Whether the calling thread is this one.
  bool isCurrent() const { return id.load() == std::this_thread::get_id(); }

 private:
  std::thread thread;
  std::atomic<bool> alive{false};
  std::atomic<std::thread::id> id{};
};

class ofThread {
 public:
  ofThread();
  // Clears the running flag and, unless called on the worker itself, waits for the worker to
  // return. A derived class whose loop uses its own members must stop and wait for the thread in
  // its own destructor: by the time this one runs, the derived part is already gone.
  virtual ~ofThread();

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
  // "Thread " followed by the thread's numeric id.
  std::string getThreadName() const;

  // Takes the lock offered to derived classes: waits for it when started blocking, otherwise only
  // tries; returns whether it is held. Recursive.
  bool lock();
  // Releases the lock taken with lock().
  void unlock();

  // The worker's entry on the new thread: logs, runs threadedFunction under a guard that lets no
  // exception escape (it is logged as an error and ends the run), clears the running flag and logs
  // again. Not to be overridden.
  void run();

 protected:
  // The worker's loop; the default only warns that it should be overridden.
  virtual void threadedFunction();
  // Called on the worker after threadedFunction ended with an exception (already logged), with the
  // exception's text (empty when it was not a std::exception): a derived class marks what the end of
  // its loop means for its owner. The default does nothing.
  virtual void threadedFunctionFailed(const std::string& what);

  ofMutex mutex;                           // recursive; for derived classes
  std::atomic<bool> threadRunning{false};  // loop condition, shared between owner and worker
  std::atomic<bool> blocking{true};        // lock() waits when true, only tries when false
  std::atomic<bool> verbose{false};        // the thread's module logs verbose lines when true
  ofThreadHandle thread;

 private:
  const std::string name;
};

template <class F>
bool ofThreadHandle::start(F entry, std::string* why) {
  alive = true;
  try {
    thread = std::thread([this, entry]() mutable {
      id = std::this_thread::get_id();
      entry();
      alive = false;
    });
  } catch (const std::system_error& e) {
    alive = false;
    if (why) *why = e.what();
    return false;
  }
  return true;
}
