// The runner and the GLUT window on the real test window: window queries, the swap interval, and
// frames driven through the idle and display callbacks (update before draw, cleared to the
// background colour), and the full-screen round trip.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "GlTestWindow.h"
#include "TestLogChannel.h"
#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofBaseRenderer.h"
#include "ofColor.h"
#include "ofEvents.h"
#include "ofGraphics.h"
#include "ofRectangle.h"
#include "ofRuntimeInternal.h"
// Last: the X headers define macros (None, Bool, Status) that clash with other headers.
#include <GL/glxew.h>
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

namespace {

TEST(WindowGl, RunnerAnswersWindowQueries) {
  ASSERT_NE(ofGetWindowPtr(), nullptr);
  EXPECT_EQ(ofWindowWidth(), gltest::kWidth);
  EXPECT_EQ(ofWindowHeight(), gltest::kHeight);
  EXPECT_EQ(ofGetDrawWidth(), gltest::kWidth);
  EXPECT_EQ(ofGetDrawHeight(), gltest::kHeight);
  EXPECT_EQ(ofGetWindowMode(), WINDOW_MODE_WINDOW);
  EXPECT_FALSE(ofHasNativeOrientation());
  ofRectangle rect = ofWindowRect();
  EXPECT_EQ(rect.x, 0);
  EXPECT_EQ(rect.y, 0);
  EXPECT_EQ(rect.width, gltest::kWidth);
  EXPECT_EQ(rect.height, gltest::kHeight);
  ofVector3 screen = ofGetWindowPtr()->getScreenSize();
  EXPECT_GE(screen.x, gltest::kWidth);
  EXPECT_GE(screen.y, gltest::kHeight);
  EXPECT_EQ(ofGetApplication(), nullptr);  // the window works without ofRunApplication
}

bool screenHasExtension(Display* display, const std::string& name) {
  const char* listed = glXQueryExtensionsString(display, DefaultScreen(display));
  std::string all = std::string(" ") + (listed ? listed : "") + " ";
  return all.find(" " + name + " ") != std::string::npos;
}

TEST(WindowGl, VSyncSetsTheSwapIntervalOnlyWhereTheScreenSupportsIt) {
  Display* display = glXGetCurrentDisplay();
  GLXDrawable drawable = glXGetCurrentDrawable();
  ASSERT_NE(display, nullptr);
  if (!screenHasExtension(display, "GLX_EXT_swap_control")) {
    // Nothing to set (Mesa's software path under Xvfb): both calls do nothing, no crash.
    EXPECT_FALSE(ofGlutSetSwapInterval(1));
    ofSetVSync(true);
    ofSetVSync(false);
    GTEST_SKIP() << "the screen has no GLX_EXT_swap_control";
  }
  unsigned int interval = 7;
  ofSetVSync(true);
  glXQueryDrawable(display, drawable, GLX_SWAP_INTERVAL_EXT, &interval);
  EXPECT_EQ(interval, 1u);
  ofSetVSync(false);
  glXQueryDrawable(display, drawable, GLX_SWAP_INTERVAL_EXT, &interval);
  EXPECT_EQ(interval, 0u);
}

struct FrameRecorder {
  std::vector<std::string> calls;
  void onUpdate(ofEventArgs&) { calls.push_back("update"); }
  // Draw listeners run after the display cleared the back buffer and before the swap.
  void onDraw(ofEventArgs&) {
    calls.push_back("draw");
    glReadBuffer(GL_BACK);
    centre = gltest::readPixel(512, 384);
    corner = gltest::readPixel(1023, 767);
  }
  gltest::Rgb centre{0, 0, 0};
  gltest::Rgb corner{0, 0, 0};
};

// Installs the callbacks and a recorder; restores the background and the buffers afterwards.
class WindowLoopGl : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    window = dynamic_cast<ofAppGlutWindow*>(ofGetWindowPtr());
    ASSERT_NE(window, nullptr);
    savedBackground = ofBackgroundColor();
    window->installCallbacks();
    ofSubscribe(ofGetEventHub().onUpdate, &recorder, &FrameRecorder::onUpdate);
    ofSubscribe(ofGetEventHub().onDraw, &recorder, &FrameRecorder::onDraw);
  }
  void TearDown() override {
    ofUnsubscribe(ofGetEventHub().onUpdate, &recorder, &FrameRecorder::onUpdate);
    ofUnsubscribe(ofGetEventHub().onDraw, &recorder, &FrameRecorder::onDraw);
    const ofRgbaFloat& b = savedBackground;
    ofActiveRenderer()->setBackgroundRGBA(int(b.r * 255 + 0.5f), int(b.g * 255 + 0.5f), int(b.b * 255 + 0.5f),
                                          int(b.a * 255 + 0.5f));
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
  }
  // Runs loop turns until done() holds (at most about five seconds of turns).
  template <class F>
  bool runUntil(F&& done) {
    for (int i = 0; i < 500; ++i) {
      ofGlutRunLoopTurn();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  ofAppGlutWindow* window = nullptr;
  ofRgbaFloat savedBackground;
  FrameRecorder recorder;
};

TEST_F(WindowLoopGl, FramesUpdateThenDrawAndClearToTheBackground) {
  ofActiveRenderer()->setBackgroundRGBA(10, 20, 30, 255);
  int startFrames = window->getFrameCount();
  ASSERT_TRUE(runUntil([&] { return window->getFrameCount() >= startFrames + 3; }));
  // Every draw follows an update; updates may run without a display in between.
  ASSERT_FALSE(recorder.calls.empty());
  EXPECT_EQ(recorder.calls.front(), "update");
  int draws = 0;
  for (size_t i = 0; i < recorder.calls.size(); ++i) {
    if (recorder.calls[i] != "draw") continue;
    ++draws;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(recorder.calls[i - 1], "update");
  }
  EXPECT_EQ(draws, window->getFrameCount() - startFrames);
  // What the draw saw: the frame cleared to the background colour.
  EXPECT_EQ(recorder.centre, (gltest::Rgb{10, 20, 30}));
  EXPECT_EQ(recorder.corner, (gltest::Rgb{10, 20, 30}));
}

// Throws from the update and draw events.
struct ThrowingListener {
  void onUpdate(ofEventArgs&) { throw std::runtime_error("update failed"); }
  void onDraw(ofEventArgs&) { throw std::runtime_error("draw failed"); }
};

TEST_F(WindowLoopGl, AThrowingListenerIsLoggedAndFramesGoOn) {
  ScopedLogCapture logs;
  ThrowingListener thrower;
  ofSubscribe(ofGetEventHub().onUpdate, &thrower, &ThrowingListener::onUpdate);
  ofSubscribe(ofGetEventHub().onDraw, &thrower, &ThrowingListener::onDraw);
  int startFrames = window->getFrameCount();
  bool advanced = runUntil([&] { return window->getFrameCount() >= startFrames + 3; });
  ofUnsubscribe(ofGetEventHub().onUpdate, &thrower, &ThrowingListener::onUpdate);
  ofUnsubscribe(ofGetEventHub().onDraw, &thrower, &ThrowingListener::onDraw);
  EXPECT_TRUE(advanced) << "frames stopped at " << window->getFrameCount() - startFrames;
  EXPECT_TRUE(logs.channel().contains("exception in the idle callback: update failed", LOG_ERROR));
  EXPECT_TRUE(logs.channel().contains("exception in the display callback: draw failed", LOG_ERROR));
  // The update listener before the throwing one still ran every frame.
  EXPECT_FALSE(recorder.calls.empty());
}

// Without auto-clear the frames go to the front buffer: the first three frames and the three
// after a resize are cleared, the rest keep what was there.
struct ManualClearCase {
  const char* name;
  int64_t frameCount;
  int64_t framesSinceResize;
  bool cleared;
};

const ManualClearCase kManualClear[] = {
    {"first frame", 0, 5, true},
    {"third frame", 2, 5, true},
    {"later frame keeps the picture", 3, 5, false},
    {"first frame after a resize", 7, 0, true},
    {"third frame after a resize", 7, 2, true},
    {"fourth frame after a resize keeps the picture", 7, 3, false},
    // The counters do not wrap: a long run without vsync does not bring the early frames back.
    {"frame 2^31 - 1 keeps the picture", 2147483647, 5, false},
    {"frame 2^31 keeps the picture", int64_t(1) << 31, 5, false},
    {"2^31 frames after a resize keep the picture", 7, int64_t(1) << 31, false},
};

TEST_F(WindowLoopGl, WithoutAutoClearOnlyEarlyFramesAreCleared) {
  ofGlutWindowState& state = ofGlutState();
  ASSERT_TRUE(runUntil([&] { return window->getFrameCount() > 0; }));
  const int64_t savedFrames = state.frameCount;
  ofActiveRenderer()->setAutoClear(false);
  for (const auto& c : kManualClear) {
    SCOPED_TRACE(c.name);
    // A blue background, a red front buffer (green behind it), then one frame.
    glDrawBuffer(GL_FRONT);
    ofActiveRenderer()->setBackgroundRGBA(0, 0, 200, 255);  // also clears
    ofClearRgba(200, 0, 0, 255);
    glDrawBuffer(GL_BACK);
    ofClearRgba(0, 200, 0, 255);
    state.frameCount = c.frameCount;
    state.framesSinceResize = c.framesSinceResize;
    ASSERT_TRUE(runUntil([&] { return state.frameCount > c.frameCount; }));
    glFinish();
    glReadBuffer(GL_FRONT);
    gltest::Rgb expected = c.cleared ? gltest::Rgb{0, 0, 200} : gltest::Rgb{200, 0, 0};
    EXPECT_EQ(gltest::readPixel(512, 384), expected);
    EXPECT_EQ(gltest::readPixel(1, 1), expected);
  }
  ofActiveRenderer()->setAutoClear(true);
  state.frameCount = savedFrames + 1;
}

// The first display after creation reshapes to the created size but leaves the window where it is:
// no frame has been displayed yet and the saved windowed position is still (-1, -1).
TEST_F(WindowLoopGl, FirstDisplayDoesNotMoveTheWindow) {
  ofGlutWindowState& state = ofGlutState();
  ASSERT_TRUE(runUntil([&] { return window->getFrameCount() > 0; }));
  const int64_t savedFrames = state.frameCount;
  window->setWindowPosition(100, 80);
  ASSERT_TRUE(runUntil([&] {
    const ofVector3 p = window->getWindowPosition();
    return p.x >= 95 && p.x <= 105 && p.y >= 75 && p.y <= 85;
  })) << "the window did not move to (100, 80)";
  const ofVector3 placed = window->getWindowPosition();

  // As just after creation: nothing displayed, the windowed mode pending, no saved position.
  state.frameCount = 0;
  state.screenModeChanged = true;
  state.windowedX = -1;
  state.windowedY = -1;
  ASSERT_TRUE(runUntil([&] { return state.frameCount >= 3; }));
  EXPECT_EQ(window->getWindowPosition(), placed);
  EXPECT_EQ(state.windowWidth, gltest::kWidth);
  EXPECT_EQ(state.windowHeight, gltest::kHeight);
  state.frameCount = savedFrames + 3;
}

TEST_F(WindowLoopGl, FullScreenAndBackRestoresSizeAndPosition) {
  ofGlutWindowState& state = ofGlutState();
  ASSERT_TRUE(runUntil([&] { return window->getFrameCount() > 0; }));
  ofVector3 screen = window->getScreenSize();
  ofVector3 position = window->getWindowPosition();

  ofSwitchFullscreen();
  EXPECT_EQ(ofGetWindowMode(), WINDOW_MODE_FULLSCREEN);
  ASSERT_TRUE(runUntil([&] { return state.windowWidth == int(screen.x) && state.windowHeight == int(screen.y); }))
      << "window is " << state.windowWidth << "x" << state.windowHeight;
  EXPECT_EQ(state.windowedX, int(position.x));
  EXPECT_EQ(state.windowedY, int(position.y));

  ofSwitchFullscreen();
  EXPECT_EQ(ofGetWindowMode(), WINDOW_MODE_WINDOW);
  ASSERT_TRUE(runUntil([&] {
    ofVector3 p = window->getWindowPosition();
    return state.windowWidth == gltest::kWidth && state.windowHeight == gltest::kHeight && p == position;
  })) << "window is "
      << state.windowWidth << "x" << state.windowHeight;
  EXPECT_EQ(ofWindowWidth(), gltest::kWidth);
  EXPECT_EQ(ofWindowHeight(), gltest::kHeight);
}

}  // namespace
