// ofThread: start/stop/wait rules, their log lines, and the destructor waiting for its worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ofLog.h"
#include "ofThread.h"

namespace {

// Recording channel that may be written from several threads at once.
class LockedLogChannel : public ofBaseLoggerChannel {
 public:
  struct Line {
    ofLogLevel level;
    std::string module;
    std::string message;
  };

  void logFormatList(ofLogLevel level, const std::string& module, const char* format, va_list args) override
      __attribute__((format(printf, 4, 0))) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    logMessage(level, module, buffer);
  }
  void logMessage(ofLogLevel level, const std::string& module, const std::string& message) override {
    std::lock_guard<std::mutex> hold(guard);
    recorded.push_back({level, module, message});
  }
  std::vector<Line> lines() const {
    std::lock_guard<std::mutex> hold(guard);
    return recorded;
  }
  bool has(ofLogLevel level, const std::string& module, const std::string& message) const {
    for (const auto& l : lines())
      if (l.level == level && l.module == module && l.message == message) return true;
    return false;
  }
  bool hasText(const std::string& message) const {
    for (const auto& l : lines())
      if (l.message == message) return true;
    return false;
  }

 private:
  mutable std::mutex guard;
  std::vector<Line> recorded;
};

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousThreshold = ofGetLogThreshold();
    ofSetLoggerChannel(log);
    ofSetLogThreshold(LOG_VERBOSE);
  }
  void TearDown() override {
    ofSetLoggerChannel(nullptr);
    ofSetLogThreshold(previousThreshold);
  }
  std::shared_ptr<LockedLogChannel> log = std::make_shared<LockedLogChannel>();
  ofLogLevel previousThreshold = LOG_NOTICE;
};

void spinUntil(const std::atomic<bool>& flag) {
  while (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Loops while the running flag holds; tells when it has entered and left its loop.
class LoopingThread : public ofThread {
 public:
  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};
  std::atomic<int> runs{0};
  bool storedBlocking() const { return blocking; }
  bool storedVerbose() const { return verbose; }

 protected:
  void threadedFunction() override {
    ++runs;
    entered = true;
    while (isThreadRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    left = true;
  }
};

// Never looks at the running flag: works for a while and returns by itself.
class SelfEndingThread : public ofThread {
 public:
  std::atomic<bool> finished{false};
  std::atomic<bool> flagAtEnd{false};
  std::atomic<int> runs{0};
  bool workerAlive() const { return thread.isRunning(); }

 protected:
  void threadedFunction() override {
    ++runs;
    for (int i = 0; i < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    flagAtEnd = isThreadRunning();
    finished = true;
  }
};

TEST_F(ThreadTest, StopBeforeStartLeavesFlagFalseAndLogsNothing) {
  LoopingThread t;
  t.stopThread();
  EXPECT_FALSE(t.isThreadRunning());
  t.waitForThread(true);
  EXPECT_FALSE(t.isThreadRunning());
  EXPECT_TRUE(log->lines().empty());
}

TEST_F(ThreadTest, NameIsThreadAndId) {
  LoopingThread a, b;
  EXPECT_EQ(a.getThreadName().rfind("Thread ", 0), 0u);
  EXPECT_GT(a.getThreadName().size(), std::string("Thread ").size());
  EXPECT_NE(a.getThreadName(), b.getThreadName());
}

TEST_F(ThreadTest, StopThenWaitEndsTheLoop) {
  LoopingThread t;
  t.startThread(true, false);
  EXPECT_TRUE(t.isThreadRunning());
  spinUntil(t.entered);
  t.stopThread();
  EXPECT_FALSE(t.isThreadRunning());
  t.waitForThread(false);
  EXPECT_TRUE(t.left);
}

TEST_F(ThreadTest, StartWhileRunningWarnsAndKeepsSettings) {
  LoopingThread t;
  t.startThread(true, false);
  spinUntil(t.entered);
  t.startThread(false, true);
  EXPECT_TRUE(log->has(LOG_WARNING, t.getThreadName(), "cannot start, thread already running"));
  EXPECT_TRUE(t.storedBlocking());
  EXPECT_FALSE(t.storedVerbose());
  t.waitForThread(true);
  EXPECT_EQ(t.runs, 1);
}

struct VerboseCase {
  const char* name;
  bool verbose;
  bool linesVisible;
};
// clang-format off
const VerboseCase kVerboseCases[] = {
    {"verbose thread shows its lines over a notice threshold", true, true},
    {"quiet thread hides them even under a verbose threshold", false, false},
};
// clang-format on

TEST_F(ThreadTest, VerboseDecidesTheThreadsOwnThreshold) {
  for (const auto& c : kVerboseCases) {
    SCOPED_TRACE(c.name);
    ofSetLogThreshold(c.verbose ? LOG_NOTICE : LOG_VERBOSE);
    LoopingThread t;
    const std::string name = t.getThreadName();
    t.startThread(true, c.verbose);
    spinUntil(t.entered);
    t.waitForThread(true);
    EXPECT_EQ(log->has(LOG_VERBOSE, name, "started"), c.linesVisible);
    EXPECT_EQ(log->has(LOG_VERBOSE, name, "signaled to stop"), c.linesVisible);
    EXPECT_EQ(log->has(LOG_VERBOSE, name, "waiting to stop"), c.linesVisible);
    EXPECT_EQ(log->has(LOG_VERBOSE, name, "stopped"), c.linesVisible);
  }
}

TEST_F(ThreadTest, WaitWithoutStopWaitsForTheLoopToEndByItself) {
  SelfEndingThread t;
  t.startThread(true, true);
  t.waitForThread(false);
  EXPECT_TRUE(t.finished);
  EXPECT_TRUE(t.flagAtEnd);           // waiting without stop never cleared the flag
  EXPECT_FALSE(t.isThreadRunning());  // cleared when the loop returned
  EXPECT_FALSE(log->has(LOG_VERBOSE, t.getThreadName(), "signaled to stop"));
  EXPECT_TRUE(log->has(LOG_VERBOSE, t.getThreadName(), "waiting to stop"));
}

TEST_F(ThreadTest, FlagClearsWhenTheLoopReturns) {
  SelfEndingThread t;
  t.startThread(true, false);
  t.waitForThread(false);
  EXPECT_FALSE(t.isThreadRunning());
}

TEST_F(ThreadTest, CanStartAgainAfterTheThreadEnded) {
  SelfEndingThread t;
  t.startThread(true, false);
  t.waitForThread(false);
  t.startThread(true, false);
  t.waitForThread(false);
  EXPECT_EQ(t.runs, 2);
  EXPECT_FALSE(log->hasText("cannot start, thread already running"));
}

TEST_F(ThreadTest, StartAgainWithoutWaitingReapsTheEndedThread) {
  SelfEndingThread t;
  t.startThread(true, false);
  // Never joined: once the worker has left run() by itself, a new start must still work.
  while (t.workerAlive()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  t.startThread(true, false);
  t.waitForThread(false);
  EXPECT_EQ(t.runs, 2);
}

// Writes a plain (unsynchronised) result on its way out.
class ResultThread : public ofThread {
 public:
  int result = 0;
  bool workerAlive() const { return thread.isRunning(); }

 protected:
  void threadedFunction() override { result = 42; }
};

TEST_F(ThreadTest, WaitingForAWorkerThatHasAlreadyReturnedStillJoinsIt) {
  ResultThread t;
  t.startThread(true, false);
  while (t.workerAlive()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The worker looks finished, but only joining it makes its writes safe to read (ThreadSanitizer
  // reports the read below as a race when the wait returns without joining).
  t.waitForThread(false);
  EXPECT_EQ(t.result, 42);
}

// Waits for itself from inside its loop, then records that it went on.
class SelfWaitingThread : public ofThread {
 public:
  std::atomic<bool> wentOn{false};

 protected:
  void threadedFunction() override {
    waitForThread(false);
    wentOn = true;
  }
};

TEST_F(ThreadTest, WaitFromInsideWarnsAndReturns) {
  SelfWaitingThread t;
  t.startThread(true, true);
  t.waitForThread(false);
  EXPECT_TRUE(t.wentOn);
  EXPECT_TRUE(log->has(LOG_WARNING, t.getThreadName(), "waitForThread should only be called from outside the thread"));
}

TEST_F(ThreadTest, DefaultThreadedFunctionWarns) {
  ofThread t;
  t.startThread(true, false);
  t.waitForThread(false);
  EXPECT_TRUE(log->has(LOG_WARNING, t.getThreadName(), "override threadedFunction with your own"));
}

// Derived loops are not ours: whatever they throw must stay on the worker.
class ThrowingThread : public ofThread {
 public:
  bool throwStd = true;

 protected:
  void threadedFunction() override {
    if (throwStd) throw std::runtime_error("sensor gone");
    throw 42;
  }
};

TEST_F(ThreadTest, ExceptionFromTheLoopIsLoggedAndEndsTheRun) {
  struct Case {
    const char* name;
    bool throwStd;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"standard exception keeps its text", true, "threadedFunction ended with an exception: sensor gone"},
      {"anything else", false, "threadedFunction ended with an exception"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThrowingThread t;
    t.throwStd = c.throwStd;
    t.startThread(true, true);
    t.waitForThread(false);
    EXPECT_FALSE(t.isThreadRunning());
    EXPECT_TRUE(log->has(LOG_ERROR, t.getThreadName(), c.message));
    EXPECT_TRUE(log->has(LOG_VERBOSE, t.getThreadName(), "stopped"));
  }
}

// Loop state lives outside the object, so it can be checked after the object is gone.
struct LoopProbe {
  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};
};

class ProbedThread : public ofThread {
 public:
  explicit ProbedThread(LoopProbe* p) : probe(p) {}

 protected:
  void threadedFunction() override { loop(this, probe); }

 private:
  // Reaches only the base part and the outside probe: the derived part is destroyed first.
  static void loop(ofThread* self, LoopProbe* p) {
    p->entered = true;
    while (self->isThreadRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // still inside the loop's body
    p->left = true;
  }

  LoopProbe* const probe;
};

TEST_F(ThreadTest, DestroyingARunningThreadStopsAndWaitsForIt) {
  LoopProbe probe;
  auto* t = new ProbedThread(&probe);
  t->startThread(true, false);
  spinUntil(probe.entered);
  delete t;
  EXPECT_TRUE(probe.left);  // the worker had returned before the object was gone
}

TEST_F(ThreadTest, DestroyingAnEndedThreadDoesNotBlock) {
  auto t = std::make_unique<SelfEndingThread>();
  t->startThread(true, true);
  spinUntil(t->finished);
  while (t->workerAlive()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(t->isThreadRunning());  // the loop's return cleared the flag
  EXPECT_EQ(t->runs, 1);
  const std::string name = t->getThreadName();
  EXPECT_TRUE(log->has(LOG_VERBOSE, name, "stopped"));
  const std::size_t before = log->lines().size();
  // Nothing to stop or wait for: the destructor returns (a hang fails on the test's time limit)
  // without asking the worker to stop or waiting for it, and so logs nothing.
  t.reset();
  EXPECT_EQ(log->lines().size(), before);
  EXPECT_FALSE(log->has(LOG_VERBOSE, name, "signaled to stop"));
  EXPECT_FALSE(log->has(LOG_VERBOSE, name, "waiting to stop"));
}

// Non-blocking threads only try the lock.
class LockProbeThread : public ofThread {
 public:
  std::atomic<int> result{-1};

 protected:
  void threadedFunction() override {
    const bool got = lock();
    if (got) unlock();
    result = got ? 1 : 0;
  }
};

TEST_F(ThreadTest, LockHonoursBlockingFlag) {
  LockProbeThread t;
  ASSERT_TRUE(t.lock());  // the owner holds it: a trying worker must fail
  ASSERT_TRUE(t.lock());  // recursive
  t.startThread(false, false);
  t.waitForThread(false);
  EXPECT_EQ(t.result, 0);
  t.unlock();
  t.unlock();
  t.startThread(false, false);
  t.waitForThread(false);
  EXPECT_EQ(t.result, 1);
}

}  // namespace
