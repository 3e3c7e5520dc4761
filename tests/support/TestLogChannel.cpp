// Recording log channel for tests.
#include "TestLogChannel.h"

#include <cstdio>

// Stores log messages as lines that tests can search, and swaps that channel in for a scope. Both
// logging methods end in recorded; ScopedLogCapture's constructor saves the old channel and
// threshold, and its destructor puts them back.
void TestLogChannel::logFormatList(ofLogLevel level, const std::string& module, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // This first pass only measures, and uses up its list, hence the copy; args stays fresh for the
  // real formatting.
  int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(&text[0], text.size() + 1, format, args);
  recorded.push_back({level, module, text});
}

void TestLogChannel::logMessage(ofLogLevel level, const std::string& module, const std::string& message) {
  recorded.push_back({level, module, message});
}

bool TestLogChannel::contains(const std::string& text, int level) const {
  for (const auto& line : recorded) {
    if (line.message == text && (level < 0 || line.level == level)) return true;
  }
  return false;
}

int TestLogChannel::count(ofLogLevel level) const {
  int n = 0;
  for (const auto& line : recorded) n += line.level == level ? 1 : 0;
  return n;
}

ScopedLogCapture::ScopedLogCapture(ofLogLevel threshold)
    : capture(std::make_shared<TestLogChannel>()),
      previous(ofGetLoggerChannel()),
      previousThreshold(ofGetLogThreshold()) {
  // The old values are already saved by the initialisers above; installing first would lose them.
  ofSetLoggerChannel(capture);
  ofSetLogThreshold(threshold);
}

ScopedLogCapture::~ScopedLogCapture() {
  ofSetLoggerChannel(previous);
  ofSetLogThreshold(previousThreshold);
}
