// The frames the viewer has drawn and how fast it drew them, for the line it logs at exit.
#pragma once

#include <cstdint>
#include <string>

class ofDrawTally {
 public:
  // Frames needed before a rate means anything: two give one interval between draws.
  static constexpr int kMinFramesForRate = 2;

  // One more frame drawn, finished at this clock reading (milliseconds, never decreasing).
  void frameDrawn(int64_t millis);

  int frames() const { return count; }
  // Frames a second over the frames drawn: intervals between the first and the last frame over
  // the time they took. 0 (no rate) with fewer than kMinFramesForRate frames or no time between
  // them.
  double rate() const;
  // "N frames drawn, R frames a second" (R with one decimal), or just "N frames drawn" ("1 frame
  // drawn") when there is no rate.
  std::string line() const;

 private:
  int count = 0;
  int64_t firstMillis = 0;
  int64_t lastMillis = 0;
};
