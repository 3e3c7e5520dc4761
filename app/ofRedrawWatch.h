// When the viewer's picture may have changed: the viewer draws on demand and asks for a frame only
// then. Checked once per update, before the camera's own update moves it. Main thread only.
#pragma once

#include <cstdint>

#include "ofMat44.h"

class ofEasyCam;

class ofRedrawWatch {
 public:
  // True when the sensor has taken a new frame since the last check (frames is its frame count), or
  // the camera is being dragged or coasts (its update this loop turn moves it), or it moved since
  // the last check (a move made after the last frame was drawn). The first check is always true.
  bool needsFrame(uint64_t frames, const ofEasyCam& cam);

 private:
  bool checked = false;
  uint64_t lastFrames = 0;
  ofMat44 lastCamera;
};
