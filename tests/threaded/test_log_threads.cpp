// Logging from several threads: thresholds set while other threads log (each thread start sets its
// own module's threshold), and console lines from two threads that must come out whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestLogChannel.h"
#include "ofLog.h"
#include "ofThread.h"

namespace {

class LogThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    previousThreshold = ofGetLogThreshold();
    ofSetLoggerChannel(nullptr);
  }
  void TearDown() override {
    ofSetLoggerChannel(nullptr);
    ofSetLogThreshold(previousThreshold);
  }
  ofLogLevel previousThreshold = LOG_NOTICE;
};

// Logs verbose lines (filtered out by its module's threshold) until stopped; counts them.
class LoggingWorker : public ofThread {
 public:
  std::atomic<int> logged{0};
  ~LoggingWorker() override { waitForThread(true); }

 protected:
  void threadedFunction() override {
    while (isThreadRunning()) {
      ofLogVerbose("worker module") << "filtered " << logged.load();
      ofLog(LOG_VERBOSE, "filtered %d", logged.load());
      ++logged;
    }
  }
};

class IdleThread : public ofThread {
 protected:
  void threadedFunction() override {}
};

// One worker logs while the main thread starts other threads and changes thresholds, as the
// sensor's worker will while the viewer starts up. Under ThreadSanitizer an unguarded threshold
// table is reported as a data race.
TEST_F(LogThreads, ThresholdsChangeWhileAnotherThreadLogs) {
  ScopedLogCapture quiet(LOG_NOTICE);  // the worker's lines are verbose: nothing is recorded
  ofSetLogThreshold("worker module", LOG_NOTICE);
  LoggingWorker worker;
  worker.startThread(true, false);
  while (worker.logged < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < 50; ++i) {
    IdleThread t;
    t.startThread(true, false);  // sets the threshold of "Thread <id>"
    t.waitForThread(true);
    ofSetLogThreshold("module " + std::to_string(i), LOG_ERROR);
    ofSetLogThreshold(i % 2 ? LOG_NOTICE : LOG_WARNING);
  }
  const int before = worker.logged;
  while (worker.logged < before + 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  worker.waitForThread(true);
  EXPECT_TRUE(quiet.lines().empty());
  EXPECT_TRUE(ofShouldLog(LOG_ERROR, "module 49"));
  EXPECT_FALSE(ofShouldLog(LOG_WARNING, "module 49"));
}

// Two threads print through the console channel at once, in both statement forms.
TEST_F(LogThreads, ConsoleLinesFromTwoThreadsStayWhole) {
  ofSetLogThreshold(LOG_VERBOSE);
  const int kLines = 2000;
  auto writer = [&](const std::string& module) {
    for (int i = 0; i < kLines; ++i) {
      if (i % 2) {
        ofLogNotice(module) << "line " << i << " of " << module;
      } else {
        ofLog(LOG_NOTICE, "line %d of %s", i, module.c_str());
      }
    }
  };
  ::testing::internal::CaptureStdout();
  std::thread a(writer, "alpha");
  std::thread b(writer, "beta");
  a.join();
  b.join();
  const std::string out = ::testing::internal::GetCapturedStdout();

  // Every line exactly as one thread wrote it, and each of them once.
  std::map<std::string, int> expected;
  for (const std::string module : {"alpha", "beta"}) {
    for (int i = 0; i < kLines; ++i) {
      const std::string prefix = i % 2 ? "[" + module + ":notice] " : "[notice] ";
      expected[prefix + "line " + std::to_string(i) + " of " + module] = 0;
    }
  }
  std::istringstream lines(out);
  std::string line;
  int broken = 0;
  std::string firstBroken;
  while (std::getline(lines, line)) {
    auto found = expected.find(line);
    if (found != expected.end()) {
      ++found->second;
    } else if (broken++ == 0) {
      firstBroken = line;
    }
  }
  EXPECT_EQ(broken, 0) << "first broken line: \"" << firstBroken << "\"";
  int once = 0;
  for (const auto& e : expected) once += e.second == 1;
  EXPECT_EQ(once, 2 * kLines);
}

}  // namespace
