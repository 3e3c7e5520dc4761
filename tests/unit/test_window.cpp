// The GLUT window's logic that runs without a display: frame pacing and the frame-rate
// estimate on a test clock, screen-mode requests, orientation-aware sizes and mouse mapping,
// input translation and the events it produces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "ofAppGlutWindow.h"
#include "ofEvents.h"
#include "ofLog.h"
#include "ofRuntimeInternal.h"
#include "ofUtils.h"

namespace {

// The test clock in milliseconds. It lives outside the fixture because fakeCounter and fakeSleep
// are plain functions with no object to keep it in; the tests move it by hand to stand for work
// done.
uint64_t fakeNow = 0;
uint64_t fakeCounter() { return fakeNow; }
// The sleeps asked for, in order. Zero and negative requests are recorded as well, so an empty
// list proves that the sleeper was not called at all.
std::vector<int64_t> sleeps;
// Sleeping advances the test clock, as a real sleep would.
void fakeSleep(int64_t millis) {
  sleeps.push_back(millis);
  // A negative value must not reach the cast: -5 becomes 2^64 - 5, and adding that would set the
  // clock back by 5 ms.
  if (millis > 0) fakeNow += static_cast<uint64_t>(millis);
}

// Puts the window's time under the test's control. The window is a member, so it is built before
// SetUp installs the test clock. The state is a reference to the process-wide window state, which
// lets a test set a field directly and read the result through the window's getters, or the other
// way round.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 1000;
    sleeps.clear();
    ofSetMillisCounter(&fakeCounter);
    ofSetMillisSleeper(&fakeSleep);
    // Restarted after the counter is replaced, so that elapsed time is counted from the test
    // clock's 1000 and not from a reading of the earlier counter.
    ofRestartClock();
  }
  void TearDown() override {
    // The counter, the sleeper and the clock outlive the fixture, so the fakes must not stay in
    // place for the next test.
    ofSetMillisCounter(nullptr);
    ofSetMillisSleeper(nullptr);
    ofRestartClock();
  }
  ofAppGlutWindow window;  // resets the process-wide window state
  ofGlutWindowState& state = ofGlutState();
};

TEST_F(WindowTest, ConstructionResetsTheState) {
  // These values differ from the initial ones, so that a field the constructor left alone would
  // show.
  state.frameCount = 5;
  state.windowMode = WINDOW_MODE_FULLSCREEN;
  state.orientation = 3;
  // There is one state for the process, so building a second window resets the fields that the
  // first one reports as well.
  ofAppGlutWindow second;
  EXPECT_EQ(state.frameCount, 0);
  EXPECT_EQ(state.windowMode, WINDOW_MODE_WINDOW);
  EXPECT_EQ(state.orientation, 1);
  EXPECT_FLOAT_EQ(second.getFrameRate(), 60.0f);
  EXPECT_TRUE(state.screenModeChanged);
  EXPECT_EQ(state.windowedX, -1);
  EXPECT_EQ(state.windowedY, -1);
}

// Each request starts from a 30 fps limit (33 ms per frame, estimate 30). Requests that stop
// limiting leave the period and the estimate as they were.
struct FrameRateCase {
  const char* name;
  float fps;
  bool limited;
  // 1000 / fps with the fraction dropped: 60 fps gives 16 and 30 fps gives 33. At 1e-30 fps the
  // quotient is far beyond an int and stops at its maximum; at 1e9 fps it drops to 0.
  int millisPerFrame;
  // An accepted rate becomes the estimate at once, before any frame has been timed.
  float estimate;
};
const FrameRateCase kFrameRates[] = {
    {"60 fps", 60.0f, true, 16, 60.0f},
    {"30 fps again", 30.0f, true, 33, 30.0f},
    {"0 stops limiting", 0.0f, false, 33, 30.0f},
    {"negative stops limiting", -30.0f, false, 33, 30.0f},
    {"NaN stops limiting", std::numeric_limits<float>::quiet_NaN(), false, 33, 30.0f},
    {"infinity stops limiting", std::numeric_limits<float>::infinity(), false, 33, 30.0f},
    {"minus infinity stops limiting", -std::numeric_limits<float>::infinity(), false, 33, 30.0f},
    {"a tiny rate saturates the period", 1e-30f, true, std::numeric_limits<int>::max(), 1e-30f},
    {"a huge rate gives a zero period", 1e9f, true, 0, 1e9f},
};

TEST_F(WindowTest, TargetFrameRate) {
  for (const auto& c : kFrameRates) {
    SCOPED_TRACE(c.name);
    // Sets the known starting point again for each row, as the state carries over from the row
    // before.
    window.setTargetFrameRate(30);
    window.setTargetFrameRate(c.fps);
    EXPECT_EQ(state.frameRateLimited, c.limited);
    EXPECT_EQ(state.millisPerFrame, c.millisPerFrame);
    EXPECT_FLOAT_EQ(window.getFrameRate(), c.estimate);
  }
}

TEST_F(WindowTest, RefusedFrameRatesLeaveTheEstimateUsable) {
  for (float fps : {std::numeric_limits<float>::quiet_NaN(), -5.0f}) {
    SCOPED_TRACE(fps);
    // A new window in each round puts the shared estimate back to 60 and the frame count to 0.
    ofAppGlutWindow fresh;
    fresh.setTargetFrameRate(fps);
    // At a frame count of 0 there is no sleep even with a limit, so the count has to be above 0
    // for the empty sleep list to prove that no limit was set.
    state.frameCount = 1;
    for (int frame = 0; frame < 3; ++frame) {
      fakeNow += 20;
      ofGlutAdvanceFrameClock();
    }
    EXPECT_TRUE(sleeps.empty());  // no limit: never sleeps
    EXPECT_TRUE(std::isfinite(fresh.getFrameRate()));
    // With frames of 20 ms the estimate goes 60, 59, 58.1, 57.29, which is within 10 of 50.
    EXPECT_NEAR(fresh.getFrameRate(), 50.0f, 10.0f);  // approaching 50 fps from 60
  }
}

// The frame counter is 64-bit: it does not wrap after 2^31 frames (five days at 5,000 frames a
// second); what the int queries report saturates.
TEST_F(WindowTest, FrameCountSaturatesInTheIntQuery) {
  // The int maximum itself must come back unchanged; 2^33, which would be 0 if cut to 32 bits,
  // must come back as that maximum.
  const struct {
    int64_t frames;
    int reported;
  } cases[] = {
      {3, 3},
      {2147483647, 2147483647},
      {int64_t(1) << 33, 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    state.frameCount = c.frames;
    EXPECT_EQ(window.getFrameCount(), c.reported);
    // The query limits only what it returns; the stored count keeps its full value.
    EXPECT_EQ(state.frameCount, c.frames);
  }
}

// A throwing setup still leaves the first update to run before the frame loop. Through runLoop
// itself: with no GLUT set up, the loop refuses to start and ends the process with status 1.
struct ThrowingSetupListener {
  void onSetup(ofEventArgs&) { throw std::runtime_error("setup failed"); }
  // Written to stderr because that is the stream the death test matches against.
  void onUpdate(ofEventArgs&) { std::fprintf(stderr, "first update ran\n"); }
};

// EXPECT_EXIT runs the block in a child process, so its subscriptions, its log settings and the
// exit itself do not touch the other tests. The pattern wants the logged exception first and the
// update's line somewhere after it, which checks the order as well as both events.
TEST(WindowDeath, AThrowingSetupStillRunsTheFirstUpdate) {
  EXPECT_EXIT(
      {
        static ThrowingSetupListener listener;
        ofSubscribe(ofGetEventHub().onSetup, &listener, &ThrowingSetupListener::onSetup);
        ofSubscribe(ofGetEventHub().onUpdate, &listener, &ThrowingSetupListener::onUpdate);
        ofSetLoggerChannel(nullptr);
        ofSetLogThreshold(LOG_NOTICE);
        ofAppGlutWindow window;
        window.runLoop(nullptr);
      },
      ::testing::ExitedWithCode(1), "exception in the setup callback: setup failed\n(.|\n)*first update ran\n");
}

// Works out the average next to the window's own and compares after each frame, so a wrong weight
// shows at the first step and not only in the limit.
TEST_F(WindowTest, FrameRateEstimateIsAnExponentialAverage) {
  // Idle callbacks 20 ms apart: 50 frames per second, approached from 60.
  float expected = 60.0f;
  for (int frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(frame);
    fakeNow += 20;
    ofGlutAdvanceFrameClock();
    // Nine tenths of the old estimate plus a tenth of this frame's rate: 60 * 0.9 + 50 * 0.1 = 59,
    // then 58.1.
    expected = static_cast<float>(expected * 0.9f) + (1.0f / 0.02f) * 0.1f;
    EXPECT_FLOAT_EQ(window.getFrameRate(), expected);
    EXPECT_NEAR(window.getLastFrameSeconds(), 0.02, 1e-6);
  }
  EXPECT_TRUE(sleeps.empty());  // not limited: never sleeps
}

// Two calls within one millisecond give a frame time of 0, whose rate would be infinite. The
// estimate must skip such a frame, while the last frame time still reports 0.
TEST_F(WindowTest, SameMillisecondLeavesTheEstimate) {
  fakeNow += 20;
  ofGlutAdvanceFrameClock();
  float before = window.getFrameRate();
  ofGlutAdvanceFrameClock();  // no time passed
  EXPECT_FLOAT_EQ(window.getFrameRate(), before);
  EXPECT_EQ(window.getLastFrameSeconds(), 0.0);
}

TEST_F(WindowTest, FirstIdleNeverSleepsThenFramesArePaced) {
  window.setTargetFrameRate(50);  // 20 ms per frame
  fakeNow += 5;
  ofGlutAdvanceFrameClock();
  EXPECT_TRUE(sleeps.empty()) << "frameCount is 0: no sleep";

  // Set by hand, as if a frame had been drawn; from here on the limit applies.
  state.frameCount = 1;
  fakeNow += 5;  // 5 ms of work: sleep the remaining 15
  ofGlutAdvanceFrameClock();
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_EQ(sleeps[0], 15);
  // The frame time includes the sleep: 5 ms of work and 15 ms asleep make the full 20 ms.
  EXPECT_NEAR(window.getLastFrameSeconds(), 0.02, 1e-6);

  fakeNow += 30;  // a slow frame: no sleep
  ofGlutAdvanceFrameClock();
  // With 30 ms of work nothing is left of the 20 ms period. The count stays at 1, so the sleeper
  // was not even called with 0.
  EXPECT_EQ(sleeps.size(), 1u);
}

TEST_F(WindowTest, FramePacingAcrossThe32BitWrap) {
  fakeNow = (uint64_t(1) << 32) - 7;  // a 32-bit millisecond counter would wrap 7 ms from now
  // Restarted after the jump, so elapsed time counts from just before the wrap. Counted from
  // SetUp's 1000, the first frame would seem to last some 49 days.
  ofRestartClock();
  window.setTargetFrameRate(50);
  state.frameCount = 1;
  ofGlutAdvanceFrameClock();
  // These 12 ms are more than the 7 that were left, so by the next call the counter has passed
  // 2^32.
  fakeNow += 12;
  ofGlutAdvanceFrameClock();
  // The first call sleeps too, because the frame count is already 1; the second sleep is the one
  // whose length is checked.
  ASSERT_EQ(sleeps.size(), 2u);
  EXPECT_EQ(sleeps[1], 8);  // 20 ms period minus 12 ms of work
  EXPECT_NEAR(window.getLastFrameSeconds(), 0.02, 1e-6);
}

// A starting mode, a request and what it must leave behind. The request is a plain function
// pointer, which a lambda converts to only if it captures nothing. The changed field is whether a
// switch is left pending: toggling twice ends in the mode it began with and still leaves one.
struct ModeCase {
  const char* name;
  int startMode;
  void (*request)(ofAppGlutWindow&);
  int endMode;
  bool changed;
};

// clang-format off
const ModeCase kModes[] = {
    {"full screen from window", WINDOW_MODE_WINDOW, [](ofAppGlutWindow& w) { w.setFullscreen(true); }, WINDOW_MODE_FULLSCREEN, true},
    {"full screen when already", WINDOW_MODE_FULLSCREEN, [](ofAppGlutWindow& w) { w.setFullscreen(true); }, WINDOW_MODE_FULLSCREEN, false},
    {"window from full screen", WINDOW_MODE_FULLSCREEN, [](ofAppGlutWindow& w) { w.setFullscreen(false); }, WINDOW_MODE_WINDOW, true},
    {"window when already", WINDOW_MODE_WINDOW, [](ofAppGlutWindow& w) { w.setFullscreen(false); }, WINDOW_MODE_WINDOW, false},
    {"toggle from window", WINDOW_MODE_WINDOW, [](ofAppGlutWindow& w) { w.toggleFullscreen(); }, WINDOW_MODE_FULLSCREEN, true},
    {"toggle twice", WINDOW_MODE_WINDOW, [](ofAppGlutWindow& w) { w.toggleFullscreen(); w.toggleFullscreen(); }, WINDOW_MODE_WINDOW, true},
    {"game mode ignores full screen", WINDOW_MODE_GAME, [](ofAppGlutWindow& w) { w.setFullscreen(true); }, WINDOW_MODE_GAME, false},
    {"game mode ignores window", WINDOW_MODE_GAME, [](ofAppGlutWindow& w) { w.setFullscreen(false); }, WINDOW_MODE_GAME, false},
    {"game mode ignores toggle", WINDOW_MODE_GAME, [](ofAppGlutWindow& w) { w.toggleFullscreen(); }, WINDOW_MODE_GAME, false},
};
// clang-format on

TEST_F(WindowTest, ScreenModeRequestsWaitForTheNextDisplay) {
  for (const auto& c : kModes) {
    SCOPED_TRACE(c.name);
    state.windowMode = c.startMode;
    // Construction leaves this flag true, and a row may set it, so it is cleared before each
    // request; otherwise the rows that expect false would fail.
    state.screenModeChanged = false;
    c.request(window);
    EXPECT_EQ(window.getWindowMode(), c.endMode);
    EXPECT_EQ(state.screenModeChanged, c.changed);
  }
}

struct SizeCase {
  int orientation;
  int width;
  int height;
};

// Orientations 3 and 4 swap width and height, and so does 7, which is stored as given.
// getWindowSize keeps reporting the unswapped 1024 by 768.
TEST_F(WindowTest, SizeFollowsTheOrientation) {
  state.windowWidth = 1024;
  state.windowHeight = 768;
  const SizeCase cases[] = {{1, 1024, 768}, {2, 1024, 768}, {3, 768, 1024}, {4, 768, 1024}, {7, 768, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    window.setOrientation(c.orientation);
    EXPECT_EQ(window.getOrientation(), c.orientation);
    EXPECT_EQ(window.getWidth(), c.width);
    EXPECT_EQ(window.getHeight(), c.height);
    EXPECT_EQ(window.getWindowSize(), ofVector3(1024, 768, 0));
  }
  EXPECT_FALSE(window.hasNativeOrientation());
}

// Records the mouse and key events the window's input produces.
struct InputRecorder {
  // One line of text per event in order of arrival, so a single comparison checks the kind, the
  // values, the order and that nothing extra came.
  std::vector<std::string> seen;
  void pressed(ofMouseEventArgs& a) { add("pressed", a); }
  void released(ofMouseEventArgs& a) { add("released", a); }
  void dragged(ofMouseEventArgs& a) { add("dragged", a); }
  void moved(ofMouseEventArgs& a) { add("moved", a); }
  void keyDown(ofKeyEventArgs& a) { seen.push_back("down " + std::to_string(a.key)); }
  void keyUp(ofKeyEventArgs& a) { seen.push_back("up " + std::to_string(a.key)); }
  void resized(ofResizeEventArgs& a) {
    seen.push_back("resized " + std::to_string(a.width) + "x" + std::to_string(a.height));
  }
  void entry(ofEntryEventArgs& a) { seen.push_back("entry " + std::to_string(a.state)); }
  // Gives lines such as "pressed 10,20 b2": the event, the position after mapping, and the button.
  void add(const char* what, ofMouseEventArgs& a) {
    seen.push_back(std::string(what) + " " + std::to_string(a.x) + "," + std::to_string(a.y) + " b" +
                   std::to_string(a.button));
  }
};

// Connects the recorder to the process-wide event hub, so a test can call the window's input
// handlers directly and read what came out. No GLUT window exists, so the size that the mouse
// mapping needs is written into the state by hand.
class WindowInputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ofEventHub& h = ofGetEventHub();
    ofSubscribe(h.onMousePressed, &rec, &InputRecorder::pressed);
    ofSubscribe(h.onMouseReleased, &rec, &InputRecorder::released);
    ofSubscribe(h.onMouseDragged, &rec, &InputRecorder::dragged);
    ofSubscribe(h.onMouseMoved, &rec, &InputRecorder::moved);
    ofSubscribe(h.onKeyPressed, &rec, &InputRecorder::keyDown);
    ofSubscribe(h.onKeyReleased, &rec, &InputRecorder::keyUp);
    ofSubscribe(h.onWindowResized, &rec, &InputRecorder::resized);
    ofSubscribe(h.onWindowEntry, &rec, &InputRecorder::entry);
    state.windowWidth = 1024;
    state.windowHeight = 768;
  }
  void TearDown() override {
    ofEventHub& h = ofGetEventHub();
    // The hub outlives the fixture, so each subscription made in SetUp is taken back with the same
    // object and method; one left behind would call into a destroyed recorder.
    ofUnsubscribe(h.onMousePressed, &rec, &InputRecorder::pressed);
    ofUnsubscribe(h.onMouseReleased, &rec, &InputRecorder::released);
    ofUnsubscribe(h.onMouseDragged, &rec, &InputRecorder::dragged);
    ofUnsubscribe(h.onMouseMoved, &rec, &InputRecorder::moved);
    ofUnsubscribe(h.onKeyPressed, &rec, &InputRecorder::keyDown);
    ofUnsubscribe(h.onKeyReleased, &rec, &InputRecorder::keyUp);
    ofUnsubscribe(h.onWindowResized, &rec, &InputRecorder::resized);
    ofUnsubscribe(h.onWindowEntry, &rec, &InputRecorder::entry);
    // Which buttons and keys are held is also kept for the whole process. Releasing those the
    // tests press stops one test from seeing another's, and doing it after the unsubscribing keeps
    // these releases out of the recorder.
    for (int b : {0, 1, 2}) ofDispatchMouseReleased(0, 0, b);
    for (int k : {int('a'), 257, 356, 268, 364}) ofDispatchKeyReleased(k);
    WindowTest::TearDown();
  }
  InputRecorder rec;
};

// The frame count is still 0 here. The press must leave no trace: no event, no change of the
// button in use, and no button counted as held.
TEST_F(WindowInputTest, MouseBeforeTheFirstFrameIsDropped) {
  state.buttonInUse = 0;
  ofGlutHandleMouseButton(2, 0, 10, 10);
  ofGlutHandleMotion(11, 11);
  ofGlutHandlePassiveMotion(12, 12);
  EXPECT_TRUE(rec.seen.empty());
  EXPECT_EQ(state.buttonInUse, 0);
  EXPECT_FALSE(ofIsMouseButtonDown(2));
}

TEST_F(WindowInputTest, ButtonsMotionAndButtonInUse) {
  // Any mouse input is dropped while the count is 0, so this lets the events through.
  state.frameCount = 1;
  ofGlutHandleMouseButton(2, 0, 10, 20);  // right down
  ofGlutHandleMotion(11, 21);             // drag with the button in use
  ofGlutHandleMouseButton(2, 1, 12, 22);  // right up
  ofGlutHandlePassiveMotion(13, 23);
  ofGlutHandleMouseButton(1, 7, 14, 24);  // an unknown state: nothing delivered, button kept
  ofGlutHandleMotion(15, 25);
  // A plain move reports button 0 although button 2 was the last in use, while a drag reports the
  // button in use. The last drag shows b1, left by the press with the unknown state.
  EXPECT_EQ(rec.seen, (std::vector<std::string>{"pressed 10,20 b2", "dragged 11,21 b2", "released 12,22 b2",
                                                "moved 13,23 b0", "dragged 15,25 b1"}));
  EXPECT_EQ(state.buttonInUse, 1);
}

struct MapCase {
  int orientation;
  int inX, inY;
  int outX, outY;
};

// In orientation 2 both axes are mirrored: 1024 - 100 = 924 and 768 - 50 = 718. In 3, x is the old
// y and y is 1024 - 100 = 924; in 4, x is 768 - 50 = 718 and y is the old x. Orientation 5 passes
// the position through unchanged.
TEST_F(WindowInputTest, MousePositionFollowsTheOrientation) {
  state.frameCount = 1;
  // 1024x768 window: orientation-aware w, h are 1024x768 for 1 and 2, 768x1024 for 3 and 4.
  const MapCase cases[] = {
      {1, 100, 50, 100, 50},  {2, 100, 50, 924, 718}, {3, 100, 50, 50, 924},
      {4, 100, 50, 718, 100}, {5, 100, 50, 100, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    state.orientation = c.orientation;
    // Cleared for each row, so the comparison sees only that row's press and release.
    rec.seen.clear();
    ofGlutHandleMouseButton(0, 0, c.inX, c.inY);
    ofGlutHandleMouseButton(0, 1, c.inX, c.inY);
    std::string at = std::to_string(c.outX) + "," + std::to_string(c.outY);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"pressed " + at + " b0", "released " + at + " b0"}));
  }
}

// Special keys are reported as their GLUT code plus 256, clear of the 8-bit characters: F1 is 257,
// F12 is 268 and the left arrow is 356. The frame count is 0 here, so keys, unlike the mouse, are
// delivered before the first frame.
TEST_F(WindowInputTest, KeysAndSpecialKeys) {
  ofGlutHandleKey('a', true);
  ofGlutHandleKey('a', false);
  ofGlutHandleKey(200, true);         // 8-bit characters stay 0..255
  ofGlutHandleSpecialKey(1, true);    // F1
  ofGlutHandleSpecialKey(12, true);   // F12
  ofGlutHandleSpecialKey(100, true);  // left arrow
  ofGlutHandleSpecialKey(108, true);  // insert
  ofGlutHandleSpecialKey(1, false);
  EXPECT_EQ(rec.seen, (std::vector<std::string>{"down 97", "up 97", "down 200", "down 257", "down 268", "down 356",
                                                "down 364", "up 257"}));
  EXPECT_TRUE(ofIsKeyDown(356));
  EXPECT_FALSE(ofIsKeyDown(257));
  // Released here because TearDown's list of keys does not include 200.
  ofDispatchKeyReleased(200);
}

TEST_F(WindowInputTest, ReshapeAndEntry) {
  // Any value but 0 will do, so that the reset by the reshape can be seen.
  state.framesSinceResize = 9;
  ofGlutHandleReshape(640, 480);
  ofGlutHandleEntry(0);
  ofGlutHandleEntry(1);
  EXPECT_EQ(state.windowWidth, 640);
  EXPECT_EQ(state.windowHeight, 480);
  EXPECT_EQ(state.framesSinceResize, 0);
  EXPECT_EQ(window.getWidth(), 640);
  EXPECT_EQ(rec.seen, (std::vector<std::string>{"resized 640x480", "entry 0", "entry 1"}));
}

}  // namespace
