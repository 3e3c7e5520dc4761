// Logging: levels, per-module thresholds, log statements and the channels that print them.
// Any thread may log and set thresholds: the thresholds are guarded, and each line reaches the
// channel whole under one write lock, so lines from different threads never interleave.
#pragma once

#include <cstdarg>
#include <memory>
#include <sstream>
#include <string>

// Message importance; a message prints when its level reaches its module's threshold.
enum ofLogLevel : int {
  LOG_VERBOSE = 0,
  LOG_NOTICE = 1,
  LOG_WARNING = 2,
  LOG_ERROR = 3,
  LOG_FATAL_ERROR = 4,
  LOG_SILENT = 5,  // as a threshold: nothing below it prints
};

// Where printed messages go. Levels 0-2 are "normal" output, 3-5 are errors.
class ofBaseLoggerChannel {
 public:
  virtual ~ofBaseLoggerChannel() = default;
  // printf-style message with an already started argument list.
  virtual void logFormatList(ofLogLevel level, const std::string& module, const char* format, va_list args) = 0;
  // printf-style message; forwards to logFormatList.
  virtual void logFormat(ofLogLevel level, const std::string& module, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  // One finished message line (no trailing line break needed).
  virtual void logMessage(ofLogLevel level, const std::string& module, const std::string& message) = 0;
};

// Prints "[module:level] text" to standard output (levels 0-2) or standard error (3-5), each line
// with one write under the log's write lock.
class ofConsoleLoggerChannel : public ofBaseLoggerChannel {
 public:
  void logFormatList(ofLogLevel level, const std::string& module, const char* format, va_list args) override
      __attribute__((format(printf, 4, 0)));
  void logMessage(ofLogLevel level, const std::string& module, const std::string& message) override;
};

// The channel every message goes to; the console channel unless replaced. Never null.
std::shared_ptr<ofBaseLoggerChannel>& ofGetLoggerChannel();
// Replaces the channel (tests record with it); a null pointer restores the console channel.
// Channels are called under the log's write lock, one line at a time.
void ofSetLoggerChannel(std::shared_ptr<ofBaseLoggerChannel> channel);

// Sets the threshold for messages whose module has none of its own (initially LOG_NOTICE).
void ofSetLogThreshold(ofLogLevel level);
// Sets or replaces one module's threshold.
void ofSetLogThreshold(const std::string& module, ofLogLevel level);
// The global threshold.
ofLogLevel ofGetLogThreshold();
// "verbose", "notice", "warning", "error", "fatal error", "silent"; empty for any other value.
std::string ofLogLevelName(ofLogLevel level);
// Whether a message of this level from this module would print.
bool ofShouldLog(ofLogLevel level, const std::string& module);

// A log statement: text inserted with << prints as one line when the statement is destroyed.
// Use as a temporary: ofLog() << "text"; the module "OF" is never shown in the line.
class ofLog {
 public:
  ofLog();  // notice, default module
  // Prints at once under the default module.
  ofLog(ofLogLevel level, const std::string& message);
  // Prints at once, printf-style, under the default module (the format's own "\n" is kept).
  ofLog(ofLogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  virtual ~ofLog();

  ofLog(const ofLog&) = delete;
  ofLog& operator=(const ofLog&) = delete;

  template <class T>
  ofLog& operator<<(const T& value) {
    message << value;
    return *this;
  }
  ofLog& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    manipulator(message);
    return *this;
  }

 protected:
  struct ModuleStatement {};
  ofLog(ofLogLevel level, const std::string& module, ModuleStatement);  // nothing printed yet

  ofLogLevel level;
  bool printed;
  std::string module;
  std::ostringstream message;
};

// Statement classes of one level each; the argument is the module name. With nothing inserted,
// the argument itself is printed as the message under the default module.
class ofLogVerbose : public ofLog {
 public:
  explicit ofLogVerbose(const std::string& module);
};
class ofLogNotice : public ofLog {
 public:
  explicit ofLogNotice(const std::string& module);
};
class ofLogWarning : public ofLog {
 public:
  explicit ofLogWarning(const std::string& module);
};
class ofLogError : public ofLog {
 public:
  explicit ofLogError(const std::string& module);
};
