/*
 * Each call compares the frame count and camera matrix with the previous call's, then stores both
 * whatever the outcome.
 */
#include "ofRedrawWatch.h"

#include "ofEasyCam.h"

bool ofRedrawWatch::needsFrame(uint64_t frames, const ofEasyCam& cam) {
  const ofMat44 camera = cam.nodeTransform();
  const bool changed = !checked || frames != lastFrames || cam.isDragging() || cam.isCoasting() || camera != lastCamera;
  checked = true;
  lastFrames = frames;
  lastCamera = camera;
  return changed;
}
