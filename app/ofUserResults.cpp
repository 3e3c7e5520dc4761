/*
 * Logs a result at once and holds its text in a queue shared by the threads until the main thread
 * takes the lot and posts it. One mutex guards the queue, and it is held only to add a text or to
 * empty the queue.
 */
#include "ofUserResults.h"

#include <mutex>
#include <utility>

#include "ofScreenMessages.h"

namespace {

const char* const kLog = "depthviewer";

// Built on first use, so it is ready however early a result is told.
std::mutex& queueLock() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& queue() {
  static std::vector<std::string> q;
  return q;
}

}  // namespace

void ofTellUser(ofLogLevel level, const std::string& text) {
  switch (level) {
    case LOG_VERBOSE: ofLogVerbose(kLog) << text; break;
    case LOG_WARNING: ofLogWarning(kLog) << text; break;
    case LOG_ERROR:
    case LOG_FATAL_ERROR: ofLogError(kLog) << text; break;
    default: ofLogNotice(kLog) << text; break;
  }
  std::lock_guard<std::mutex> hold(queueLock());
  queue().push_back(text);
}

std::vector<std::string> ofTakeToldResults() {
  std::vector<std::string> taken;
  std::lock_guard<std::mutex> hold(queueLock());
  taken.swap(queue());
  return taken;
}

bool ofShowToldResults(ofScreenMessages& messages, int64_t nowMs) {
  // The queue is emptied first, so posting runs without the lock.
  const std::vector<std::string> told = ofTakeToldResults();
  for (const std::string& text : told) messages.post(text, nowMs);
  return !told.empty();
}
