// The GLUT window back-end: one double-buffered RGBA window with depth, its frame loop, frame
// pacing, full-screen switching and input translation. Its state is process-wide; constructing
// a window resets it. Main thread only.
#pragma once

#include "ofAppBaseWindow.h"

class ofAppGlutWindow : public ofAppBaseWindow {
 public:
  ofAppGlutWindow();  // resets the process-wide window state

  void createWindow(int w, int h, int screenMode) override;
  void installCallbacks() override;
  void runLoop(ofBaseApp* app) override;  // returns once ofEndLoop ends the loop
  void hideCursor() override;
  void showCursor() override;
  void setWindowPosition(int x, int y) override;  // the restore position is not changed
  void setWindowSize(int w, int h) override;
  int getFrameCount() override;
  float getFrameRate() override;
  double getLastFrameSeconds() override;
  ofVector3 getWindowPosition() override;
  ofVector3 getWindowSize() override;
  ofVector3 getScreenSize() override;
  void setOrientation(int orientation) override;  // no check
  int getOrientation() override;
  bool hasNativeOrientation() override;
  int getWidth() override;
  int getHeight() override;
  void setTargetFrameRate(float fps) override;
  void setWindowTitle(std::string title) override;
  int getWindowMode() override;
  void setFullscreen(bool fullscreen) override;
  void toggleFullscreen() override;
  void enableScreenSetup() override;
  void disableScreenSetup() override;
  void setDrawOnDemand(bool on) override;
  bool isDrawOnDemand() override;
  void requestRedraw() override;
  bool buffersSettled() override;  // the first 3 frames after a resize (and of the window) are not
};
