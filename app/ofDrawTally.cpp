/*
 * Counts frames and keeps the first and last clock readings, from which the rate and the text are
 * worked out when asked for.
 */
#include "ofDrawTally.h"

#include <cstdio>

void ofDrawTally::frameDrawn(int64_t millis) {
  if (count == 0) firstMillis = millis;
  lastMillis = millis;
  ++count;
}

double ofDrawTally::rate() const {
  if (count < kMinFramesForRate || lastMillis <= firstMillis) return 0;
  // 31 frames over 1000 ms make 30 intervals: 30.0.
  return (count - 1) * 1000.0 / static_cast<double>(lastMillis - firstMillis);
}

std::string ofDrawTally::line() const {
  std::string text = std::to_string(count) + (count == 1 ? " frame drawn" : " frames drawn");
  const double r = rate();
  if (r > 0) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), ", %.1f frames a second", r);
    text += buf;
  }
  return text;
}
