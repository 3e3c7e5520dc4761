// A log channel for tests: records every message (level, module, text) instead of printing it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ofLog.h"

// One recorded message. Printf-style messages are recorded after formatting.
struct LoggedLine {
  ofLogLevel level;
  std::string module;
  std::string message;
};

class TestLogChannel : public ofBaseLoggerChannel {
 public:
  void logFormatList(ofLogLevel level, const std::string& module, const char* format, va_list args) override
      __attribute__((format(printf, 4, 0)));
  void logMessage(ofLogLevel level, const std::string& module, const std::string& message) override;

  const std::vector<LoggedLine>& lines() const { return recorded; }
  void clear() { recorded.clear(); }
  // Whether some recorded message equals text exactly (at the given level, if not -1).
  bool contains(const std::string& text, int level = -1) const;
  // Number of recorded messages at that level.
  int count(ofLogLevel level) const;

 private:
  std::vector<LoggedLine> recorded;
};

// Installs a TestLogChannel for its lifetime, with the global threshold at LOG_VERBOSE so that
// everything is recorded; restores the previous channel and threshold afterwards.
class ScopedLogCapture {
 public:
  explicit ScopedLogCapture(ofLogLevel threshold = LOG_VERBOSE);
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  TestLogChannel& channel() { return *capture; }
  const std::vector<LoggedLine>& lines() const { return capture->lines(); }

 private:
  std::shared_ptr<TestLogChannel> capture;
  std::shared_ptr<ofBaseLoggerChannel> previous;
  ofLogLevel previousThreshold;
};
