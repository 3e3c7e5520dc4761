// Logging: thresholds, the console channel and the statement classes.
#include "ofLog.h"

#include <cstdio>
#include <iostream>
#include <map>

namespace {

const char* const kDefaultModule = "OF";

ofLogLevel& globalThreshold() {
  static ofLogLevel threshold = LOG_NOTICE;
  return threshold;
}

// Created on first use and never freed, so statements logged during exit still find it.
std::map<std::string, ofLogLevel>& moduleThresholds() {
  static auto* thresholds = new std::map<std::string, ofLogLevel>();
  return *thresholds;
}

std::shared_ptr<ofBaseLoggerChannel> consoleChannel() {
  // Never destroyed: lines logged from exit handlers and static destructors still print.
  static ofConsoleLoggerChannel* console = new ofConsoleLoggerChannel();
  return std::shared_ptr<ofBaseLoggerChannel>(console, [](ofBaseLoggerChannel*) {});
}

bool isDefaultModule(const std::string& module) { return module == kDefaultModule; }

}  // namespace

void ofBaseLoggerChannel::logFormat(ofLogLevel level, const std::string& module,
                                    const char* format, ...) {
  va_list args;
  va_start(args, format);
  logFormatList(level, module, format, args);
  va_end(args);
}

void ofConsoleLoggerChannel::logFormatList(ofLogLevel level, const std::string& module,
                                           const char* format, va_list args) {
  FILE* out = level < LOG_ERROR ? stdout : stderr;
  std::fprintf(out, "[");
  if (!isDefaultModule(module)) std::fprintf(out, "%s:", module.c_str());
  std::fprintf(out, "%s] ", ofLogLevelName(level).c_str());
  std::vfprintf(out, format, args);
  std::fprintf(out, "\n");
}

void ofConsoleLoggerChannel::logMessage(ofLogLevel level, const std::string& module,
                                        const std::string& message) {
  std::ostream& out = level < LOG_ERROR ? std::cout : std::cerr;
  out << "[";
  if (!isDefaultModule(module)) out << module << ":";
  out << ofLogLevelName(level) << "] " << message << std::endl;
}

std::shared_ptr<ofBaseLoggerChannel>& ofGetLoggerChannel() {
  static auto* channel = new std::shared_ptr<ofBaseLoggerChannel>(consoleChannel());
  return *channel;
}

void ofSetLoggerChannel(std::shared_ptr<ofBaseLoggerChannel> channel) {
  ofGetLoggerChannel() = channel ? std::move(channel) : consoleChannel();
}

void ofSetLogThreshold(ofLogLevel level) { globalThreshold() = level; }

void ofSetLogThreshold(const std::string& module, ofLogLevel level) {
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
    const auto& thresholds = moduleThresholds();
    auto it = thresholds.find(module);
    if (it != thresholds.end()) return level >= it->second;
  }
  return level >= globalThreshold();
}

ofLog::ofLog() : level(LOG_NOTICE), printed(false), module(kDefaultModule) {}

ofLog::ofLog(ofLogLevel levelIn, const std::string& text)
    : level(levelIn), printed(true), module(kDefaultModule) {
  if (ofShouldLog(level, module)) ofGetLoggerChannel()->logMessage(level, module, text);
}

ofLog::ofLog(ofLogLevel levelIn, const char* format, ...)
    : level(levelIn), printed(true), module(kDefaultModule) {
  if (ofShouldLog(level, module)) {
    va_list args;
    va_start(args, format);
    ofGetLoggerChannel()->logFormatList(level, module, format, args);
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
  if (ofShouldLog(level, module)) ofGetLoggerChannel()->logMessage(level, module, message.str());
}

ofLogVerbose::ofLogVerbose(const std::string& module)
    : ofLog(LOG_VERBOSE, module, ModuleStatement()) {}
ofLogNotice::ofLogNotice(const std::string& module)
    : ofLog(LOG_NOTICE, module, ModuleStatement()) {}
ofLogWarning::ofLogWarning(const std::string& module)
    : ofLog(LOG_WARNING, module, ModuleStatement()) {}
ofLogError::ofLogError(const std::string& module)
    : ofLog(LOG_ERROR, module, ModuleStatement()) {}
