// The viewer's tally of drawn frames: the count and the rate its exit line reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ofDrawTally.h"

namespace {

struct TallyCase {
  const char* name;
  std::vector<int64_t> drawnAt;  // clock readings (ms) at the end of each frame
  // Expected count; when drawnAt is empty and this is above zero, it also sets how many readings
  // the test generates.
  int frames;
  double rate;  // 0: none
  std::string line;
};

// Expected rates are intervals, not frames, over the time from first to last reading: 0, 10, 30,
// 100 gives 3 intervals in 100 ms, so 30 a second. With no elapsed time the rate is 0 and the line
// leaves it out.
const TallyCase kTallies[] = {
    {"nothing drawn", {}, 0, 0, "0 frames drawn"},
    {"one frame: too few for a rate", {5000}, 1, 0, "1 frame drawn"},
    {"two frames 50 ms apart", {1000, 1050}, 2, 20, "2 frames drawn, 20.0 frames a second"},
    {"sixty frames over 59 intervals of 16 ms", {}, 60, 1000.0 / 16, "60 frames drawn, 62.5 frames a second"},
    {"uneven intervals: the mean over all of them", {0, 10, 30, 100}, 4, 30, "4 frames drawn, 30.0 frames a second"},
    {"frames in the same millisecond: no rate", {700, 700, 700}, 3, 0, "3 frames drawn"},
    {"the clock's start does not count", {10000, 10100, 10200}, 3, 10, "3 frames drawn, 10.0 frames a second"},
};

TEST(DrawTally, CountsFramesAndMeasuresTheRateOverThem) {
  for (const auto& c : kTallies) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> at = c.drawnAt;
    // Fills in the sixty-frame row: readings run from 200 to 1144, so 59 intervals take 944 ms,
    // which is 62.5 a second. The "nothing drawn" row stays empty because its count is 0.
    if (at.empty() && c.frames > 0) {
      for (int i = 0; i < c.frames; ++i) at.push_back(200 + 16 * i);
    }
    ofDrawTally tally;
    for (int64_t ms : at) tally.frameDrawn(ms);
    EXPECT_EQ(tally.frames(), c.frames);
    EXPECT_DOUBLE_EQ(tally.rate(), c.rate);
    EXPECT_EQ(tally.line(), c.line);
  }
}

}  // namespace
