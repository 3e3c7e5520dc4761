// Logging: thresholds, the console channel and the statement classes.
#include "ofLog.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <vector>

namespace {

const char* const kDefaultModule = "OF";

// Read by every statement on any thread, set by set-up code and by each thread start.
std::atomic<ofLogLevel>& globalThreshold() {
  static std::atomic<ofLogLevel> threshold{LOG_NOTICE};
  return threshold;
}

// Module thresholds and their lock. Created on first use and never freed, so statements logged
// during exit (and by threads still running then) still find them.
std::map<std::string, ofLogLevel>& moduleThresholds() {
  static auto* thresholds = new std::map<std::string, ofLogLevel>();
  return *thresholds;
}
std::mutex& thresholdLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

// Held while a line goes to the channel (and while the channel is replaced), so lines from
// different threads never interleave. Recursive: a channel may log while it writes.
std::recursive_mutex& writeLock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

std::shared_ptr<ofBaseLoggerChannel> consoleChannel() {
  // Never destroyed: lines logged from exit handlers and static destructors still print.
  static ofConsoleLoggerChannel* console = new ofConsoleLoggerChannel();
  return std::shared_ptr<ofBaseLoggerChannel>(console, [](ofBaseLoggerChannel*) {});
}

bool isDefaultModule(const std::string& module) { return module == kDefaultModule; }

}  // namespace

void ofBaseLoggerChannel::logFormat(ofLogLevel level, const std::string& module, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logFormatList(level, module, format, args);
  va_end(args);
}

namespace {

// "[module:level] " (the default module left out).
std::string linePrefix(ofLogLevel level, const std::string& module) {
  std::string prefix = "[";
  if (!isDefaultModule(module)) prefix += module + ":";
  return prefix + ofLogLevelName(level) + "] ";
}

// The formatted text; empty if the format cannot be expanded.
std::string formatText(const char* format, va_list args) {
  va_list sizing;
  va_copy(sizing, args);
  const int n = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (n <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  return std::string(text.data(), static_cast<size_t>(n));
}

}  // namespace

void ofConsoleLoggerChannel::logFormatList(ofLogLevel level, const std::string& module, const char* format,
                                           va_list args) {
  // The whole line is put together first and written with one call under the write lock.
  const std::string line = linePrefix(level, module) + formatText(format, args) + "\n";
  FILE* out = level < LOG_ERROR ? stdout : stderr;
  std::lock_guard<std::recursive_mutex> hold(writeLock());
  std::fwrite(line.data(), 1, line.size(), out);
}

void ofConsoleLoggerChannel::logMessage(ofLogLevel level, const std::string& module, const std::string& message) {
  const std::string line = linePrefix(level, module) + message + "\n";
  std::ostream& out = level < LOG_ERROR ? std::cout : std::cerr;
  std::lock_guard<std::recursive_mutex> hold(writeLock());
  out << line;
  out.flush();
}

std::shared_ptr<ofBaseLoggerChannel>& ofGetLoggerChannel() {
  static auto* channel = new std::shared_ptr<ofBaseLoggerChannel>(consoleChannel());
  return *channel;
}

void ofSetLoggerChannel(std::shared_ptr<ofBaseLoggerChannel> channel) {
  std::lock_guard<std::recursive_mutex> hold(writeLock());
  ofGetLoggerChannel() = channel ? std::move(channel) : consoleChannel();
}

void ofSetLogThreshold(ofLogLevel level) { globalThreshold() = level; }

void ofSetLogThreshold(const std::string& module, ofLogLevel level) {
  std::lock_guard<std::mutex> hold(thresholdLock());
  moduleThresholds()[module] = level;
}

ofLogLevel ofGetLogThreshold() { return globalThreshold(); }

std::string ofLogLevelName(ofLogLevel level) {
  switch (level) {
    case LOG_VERBOSE: return "verbose";
    case LOG_NOTICE: return "notice";
    case LOG_WARNING: return "warning";
    case LOG_ERROR: return "error";
    case LOG_FATAL_ERROR: return "fatal error";
    case LOG_SILENT: return "silent";
  }
  return "";
}

bool ofShouldLog(ofLogLevel level, const std::string& module) {
  if (!module.empty()) {
    std::lock_guard<std::mutex> hold(thresholdLock());
    const auto& thresholds = moduleThresholds();
    auto it = thresholds.find(module);
    if (it != thresholds.end()) return level >= it->second;
  }
  return level >= globalThreshold();
}

ofLog::ofLog() : level(LOG_NOTICE), printed(false), module(kDefaultModule) {}

namespace {

// Hands one line to the channel under the write lock.
void sendMessage(ofLogLevel level, const std::string& module, const std::string& text) {
  std::lock_guard<std::recursive_mutex> hold(writeLock());
  ofGetLoggerChannel()->logMessage(level, module, text);
}

}  // namespace

ofLog::ofLog(ofLogLevel levelIn, const std::string& text) : level(levelIn), printed(true), module(kDefaultModule) {
  if (ofShouldLog(level, module)) sendMessage(level, module, text);
}

ofLog::ofLog(ofLogLevel levelIn, const char* format, ...) : level(levelIn), printed(true), module(kDefaultModule) {
  if (ofShouldLog(level, module)) {
    va_list args;
    va_start(args, format);
    {
      std::lock_guard<std::recursive_mutex> hold(writeLock());
      ofGetLoggerChannel()->logFormatList(level, module, format, args);
    }
    va_end(args);
  }
}

ofLog::ofLog(ofLogLevel levelIn, const std::string& moduleIn, ModuleStatement)
    : level(levelIn), printed(false), module(moduleIn) {}

ofLog::~ofLog() {
  if (printed) return;
  // A statement with nothing inserted prints its module text as the message.
  if (message.tellp() <= 0) {
    message << module;
    module = kDefaultModule;
  }
  if (ofShouldLog(level, module)) sendMessage(level, module, message.str());
}

ofLogVerbose::ofLogVerbose(const std::string& module) : ofLog(LOG_VERBOSE, module, ModuleStatement()) {}
ofLogNotice::ofLogNotice(const std::string& module) : ofLog(LOG_NOTICE, module, ModuleStatement()) {}
ofLogWarning::ofLogWarning(const std::string& module) : ofLog(LOG_WARNING, module, ModuleStatement()) {}
ofLogError::ofLogError(const std::string& module) : ofLog(LOG_ERROR, module, ModuleStatement()) {}
