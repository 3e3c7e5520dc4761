// Private state of the runtime layer: the process-wide GLUT window state and the window's
// callback bodies, shared by the window, the runner and the layer's own tests. Nothing outside
// the runtime layer includes it. Main thread only.
#pragma once

#include <cstdint>
#include <string>

class ofBaseApp;

// Process-wide window state (there is one window per process).
struct ofGlutWindowState {
  float frameRateEstimate = 60;     // smoothed frames per second
  int millisPerFrame = 0;           // target frame period, ms
  bool frameRateLimited = false;    // the idle callback sleeps to reach the target
  int64_t previousFrameMillis = 0;  // elapsed ms at the previous idle callback
  float lastIdleSeconds = 0;        // elapsed seconds at the previous idle callback
  double lastFrameSeconds = 0;      // seconds between the last two idle callbacks
  int64_t frameCount = 0;           // frames displayed so far (64-bit: never wraps)
  int64_t framesSinceResize = 0;    // frames displayed since the last reshape
  bool screenModeChanged = true;    // a full-screen/windowed switch waits for the next display
  bool screenSetupEnabled = true;   // apply the default screen view before each draw
  int windowMode = 0;               // ofWindowMode
  int windowedWidth = 0;            // size to restore when leaving full screen
  int windowedHeight = 0;
  int windowedX = -1;  // position to restore when leaving full screen
  int windowedY = -1;
  int windowWidth = 0;  // size from the last reshape (or measured at creation)
  int windowHeight = 0;
  int orientation = 1;              // orientation code
  int buttonInUse = 0;              // last button seen by a press or release
  ofBaseApp* runningApp = nullptr;  // the application given to runLoop
  bool drawOnDemand = false;        // display only the loop turns that asked for a frame
  bool redrawRequested = false;     // a frame was asked for since the last display request
};

// The one window state; reset by constructing an ofAppGlutWindow.
ofGlutWindowState& ofGlutState();
// Frames after the window opens or changes size that the driver may still draw into buffers of the
// old size: each of them is drawn (and swapped) whole.
constexpr int64_t kFramesToSettle = 3;
inline bool ofGlutBuffersSettled(const ofGlutWindowState& s) {
  return s.frameCount >= kFramesToSettle && s.framesSinceResize >= kFramesToSettle;
}

// Notes that the process has begun to end (ofIsExiting() is true from then on): for the window's
// exit handler, which runs whether or not the runner's does (a program with a window but no
// application has only the window's).
void ofMarkExiting();
// Whether ofEndLoop has asked the frame loop to end.
bool ofLoopEndRequested();

// Window callback bodies that need no GLUT call; the GLUT callbacks translate and call these.
// Frame pacing and the frame-rate estimate (idle callback without its redisplay request).
void ofGlutAdvanceFrameClock();
// Mouse position mapped in place through the window orientation (a quarter turn swaps width and height).
void ofGlutMapMouse(int& x, int& y);
void ofGlutHandleMouseButton(int button, int state, int x, int y);
void ofGlutHandleMotion(int x, int y);         // with a button held
void ofGlutHandlePassiveMotion(int x, int y);  // without a button
void ofGlutHandleKey(unsigned char key, bool down);
void ofGlutHandleSpecialKey(int key, bool down);  // delivered as 0x100 | key
void ofGlutHandleReshape(int w, int h);
void ofGlutHandleEntry(int state);

// The start of the run before the frame loop: the setup dispatch, then the first update, each
// guarded on its own (an exception is logged and the next step still runs).
void ofGlutStartApp();

// Whether this loop turn asks for a display: always, unless drawing on demand; on demand, when a
// frame was requested, a full-screen switch is pending, or fewer than three frames were displayed
// since the start or since the last resize (those frames also clear the front buffer). Clears the
// request it answers.
bool ofGlutTakeRedrawRequest();

// One turn of the frame loop without entering it: the idle callback (update, redisplay request),
// then the pending window events and the display (tests drive the window with it).
void ofGlutRunLoopTurn();

// Platform GL set-up done by the window back-end (the only runtime file with GL headers).
// Loads the GL extensions; false and GLEW's error text on failure.
bool ofGlutLoadExtensions(std::string& error);
// Sets the GLX swap interval when an extension for it exists; false when none does.
bool ofGlutSetSwapInterval(int interval);
