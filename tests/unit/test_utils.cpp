// Utilities: data paths, integer text, and the elapsed-time clock driven by a test counter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ofUtils.h"

namespace {

// Checks path resolution, integer text, the elapsed clock, sleeping and random seeding against
// fixed results. The clock tests swap the millisecond source for fakeCounter(), which returns
// fakeNow: a test sets fakeNow, restarts the clock, moves fakeNow on and reads the difference. The
// counter and the sleeper are process-wide settings, so they are put back after use, or later
// tests would run on the fake ones.
struct PathCase {
  const char* name;
  std::string in;
  std::string out;
};

// The data prefix is matched by exact case and needs a slash or backslash after it, so both
// "Data/x.oni" and plain "data" gain another prefix.
const PathCase kPaths[] = {
    {"empty gets the root", "", "data/"},
    {"plain file gets the prefix", "SamplesConfig.xml", "data/SamplesConfig.xml"},
    {"one character gets the prefix", "x", "data/x"},
    {"relative subfolder gets the prefix", "rec/a.oni", "data/rec/a.oni"},
    {"absolute stays", "/tmp/x.oni", "/tmp/x.oni"},
    {"root alone stays", "/", "/"},
    {"drive letter stays", "C:/x.xml", "C:/x.xml"},
    {"drive letter with backslash stays", "d:\\rec\\x.oni", "d:\\rec\\x.oni"},
    {"already under data stays", "data/x.oni", "data/x.oni"},
    {"data with backslash stays", "data\\x.oni", "data\\x.oni"},
    {"data folder alone stays", "data/", "data/"},
    {"capitalised Data gets the prefix", "Data/x.oni", "data/Data/x.oni"},
    {"data without slash gets the prefix", "data", "data/data"},
    {"backslashes in a relative path kept", "a\\b.xml", "data/a\\b.xml"},
    {"leading backslash is relative", "\\x.xml", "data/\\x.xml"},
};

TEST(DataPath, Resolves) {
  for (const auto& c : kPaths) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ofResolveDataPath(c.in), c.out);
  }
}

TEST(IntToText, Decimal) {
  // The smallest int is written as a subtraction because 2147483648 does not fit an int. It is
  // also the one value whose sign cannot be flipped within int.
  const std::pair<int, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {-12, "-12"}, {1000, "1000"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    EXPECT_EQ(ofIntToText(c.first), c.second);
  }
}

// A millisecond counter the test sets by hand.
uint64_t fakeNow = 0;
uint64_t fakeCounter() { return fakeNow; }

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { ofSetMillisCounter(&fakeCounter); }
  void TearDown() override {
    // The counter goes back first, so that the restart takes its starting point from the real one.
    // In the other order the clock would measure real time from a leftover fakeNow.
    ofSetMillisCounter(nullptr);
    ofRestartClock();
  }
};

TEST_F(ClockTest, ElapsedSinceRestart) {
  fakeNow = 5000;
  ofRestartClock();
  EXPECT_EQ(ofElapsedMillis(), 0);
  EXPECT_EQ(ofElapsedSeconds(), 0.0f);
  fakeNow = 5250;
  EXPECT_EQ(ofElapsedMillis(), 250);
  EXPECT_FLOAT_EQ(ofElapsedSeconds(), 0.25f);
}

struct WrapCase {
  const char* name;
  uint64_t start;
  uint64_t later;
  // 64 bits are needed: 60 days is 5,184,000,000 ms, more than 2^32 = 4,294,967,296.
  int64_t millis;
};

// A 32-bit millisecond counter wraps after 2^32 ms (49.7 days); the clock must not.
const WrapCase kWraps[] = {
    {"across 2^32 ms", (uint64_t(1) << 32) - 10, (uint64_t(1) << 32) + 20, 30},
    {"just after 2^32 ms", (uint64_t(1) << 32) + 5, (uint64_t(1) << 32) + 1005, 1000},
    {"a year of uptime", uint64_t(365) * 24 * 3600 * 1000, uint64_t(365) * 24 * 3600 * 1000 + 16, 16},
    {"60 days since restart", 1000, 1000 + uint64_t(60) * 24 * 3600 * 1000, int64_t(60) * 24 * 3600 * 1000},
};

TEST_F(ClockTest, DoesNotWrapAfter49Days) {
  for (const auto& c : kWraps) {
    SCOPED_TRACE(c.name);
    fakeNow = c.start;
    ofRestartClock();
    fakeNow = c.later;
    EXPECT_EQ(ofElapsedMillis(), c.millis);
    // Divided as double and narrowed last; the 60-day row gives 5,184,000 s, which a float still
    // holds exactly.
    EXPECT_FLOAT_EQ(ofElapsedSeconds(), static_cast<float>(c.millis / 1000.0));
  }
}

// The system counter itself (its 64-bit range is driven through the counter seam above).
TEST(SystemClock, IsMonotonic) {
  uint64_t a = ofSystemMillis();
  uint64_t b = ofSystemMillis();
  // Equality is allowed because both reads can fall within the same millisecond.
  EXPECT_LE(a, b);
  ofRestartClock();
  EXPECT_GE(ofElapsedMillis(), 0);
  EXPECT_GE(ofElapsedSeconds(), 0.0f);
}

// Starts at -1, which the test never passes, so a sleeper that was not called shows up.
int64_t lastSleep = -1;
void recordSleep(int64_t millis) { lastSleep = millis; }

TEST(Sleep, GoesThroughTheSleeper) {
  ofSetMillisSleeper(&recordSleep);
  ofSleepMillis(12);
  // Restored before the check, and before the call with 0 below, which has to reach the real
  // sleeper.
  ofSetMillisSleeper(nullptr);
  EXPECT_EQ(lastSleep, 12);
  ofSleepMillis(0);  // the real sleeper returns at once for 0
}

TEST_F(ClockTest, SeedsRandomFromTheCounter) {
  const uint64_t ticks[] = {1234, (uint64_t(1) << 32) + 77};
  for (uint64_t t : ticks) {
    SCOPED_TRACE(t);
    // The cast keeps the low bits: with a 32-bit unsigned, 2^32 + 77 seeds as 77.
    std::srand(static_cast<unsigned>(t));
    int expected = std::rand();
    // Moves the generator to another seed, so the match below has to come from
    // ofSeedRandomFromClock() and not from the earlier srand().
    std::srand(999);
    fakeNow = t;
    ofSeedRandomFromClock();
    EXPECT_EQ(std::rand(), expected);
  }
}

}  // namespace
