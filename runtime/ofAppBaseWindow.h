// The window back-end interface: one window per process, driven by the runner.
#pragma once

#include <string>

#include "ofVector3.h"

class ofBaseApp;

// Screen modes.
enum ofWindowMode : int {
  WINDOW_MODE_WINDOW = 0,
  WINDOW_MODE_FULLSCREEN = 1,
  WINDOW_MODE_GAME = 2,  // a full-screen video mode chosen at creation and never left
};

// Every operation does nothing (or answers 0 / orientation 1) by default. Main thread only.
class ofAppBaseWindow {
 public:
  virtual ~ofAppBaseWindow() = default;
  // Creates the window and its GL context; screenMode is an ofWindowMode.
  virtual void createWindow(int /*w*/, int /*h*/, int /*screenMode*/) {}
  // Installs the input, idle and display callbacks.
  virtual void installCallbacks() {}
  // Runs setup, one update, then the loop; the GLUT window never returns from it.
  virtual void runLoop(ofBaseApp* /*app*/) {}
  virtual void hideCursor() {}
  virtual void showCursor() {}
  virtual void setWindowPosition(int /*x*/, int /*y*/) {}        // screen pixels
  virtual void setWindowSize(int /*w*/, int /*h*/) {}            // pixels; also the size full screen returns to
  virtual int getFrameCount() { return 0; }                      // frames displayed so far, saturating
  virtual float getFrameRate() { return 0; }                     // smoothed frames per second
  virtual double getLastFrameSeconds() { return 0; }             // seconds between the last two updates
  virtual ofVector3 getWindowPosition() { return ofVector3(); }  // (x, y, 0) screen pixels
  virtual ofVector3 getWindowSize() { return ofVector3(); }      // (w, h, 0) pixels
  virtual ofVector3 getScreenSize() { return ofVector3(); }      // (w, h, 0) pixels
  virtual void setOrientation(int /*orientation*/) {}            // 1 default, 2 upside down, 3/4 quarter turns
  virtual int getOrientation() { return 1; }
  virtual bool hasNativeOrientation() { return false; }
  virtual int getWidth() { return 0; }               // pixels, swapped with the height for quarter turns
  virtual int getHeight() { return 0; }              // pixels, swapped with the width for quarter turns
  virtual void setTargetFrameRate(float /*fps*/) {}  // 0, negative or not finite: no limit
  virtual void setWindowTitle(std::string /*title*/) {}
  virtual int getWindowMode() { return 0; }           // an ofWindowMode
  virtual void setFullscreen(bool /*fullscreen*/) {}  // applied at the next display
  virtual void toggleFullscreen() {}                  // applied at the next display
  virtual void enableScreenSetup() {}                 // apply the default screen view before each draw
  virtual void disableScreenSetup() {}
  // Draw on demand: every loop turn still runs the update, but only a turn that asked for a frame
  // (requestRedraw, input, a resize or a full-screen switch) draws and swaps; the others wait for
  // the next event or frame period instead. Off by default: a frame every loop turn.
  virtual void setDrawOnDemand(bool /*on*/) {}
  virtual bool isDrawOnDemand() { return false; }
  virtual void requestRedraw() {}  // the next loop turn draws (always so without draw on demand)
  // Whether the buffers being drawn have the window's current size: not so in the first frames after
  // the window opens or changes size, when a driver may still draw into the old size's buffers.
  virtual bool buffersSettled() { return true; }
};
