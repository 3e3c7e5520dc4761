/*
 * Prepares data for the viewer's drawing: a single channel of a picture, the view that points are
 * drawn in and the factors that turn depth pixels into world positions. The three functions are
 * independent and keep no state; the channel copy reuses its destination's storage from frame to
 * frame.
 */
#include "ofViewerDrawing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ofCamera.h"
#include "ofGpuCloud.h"
#include "ofPointView.h"
#include "ofQuat.h"
#include "ofRectangle.h"
#include "ofxOpenNI.h"

void ofCopyChannel(const ofPixels& src, int channel, ofPixels& dst) {
  const int w = src.getWidth();
  const int h = src.getHeight();
  if (!src.isAllocated() || w <= 0 || h <= 0) {
    dst.release();
    return;
  }
  if (!dst.isAllocated() || dst.getWidth() != w || dst.getHeight() != h || dst.channelCount() != 1) {
    dst.allocate(w, h, 1);
  }
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  uint8_t* out = dst.getPixels();
  const int n = src.channelCount();
  if (n <= 0) {
    std::fill(out, out + count, uint8_t(0));
    return;
  }
  // Starting at the chosen channel and stepping by n stays on it: channel 1 of 3 reads bytes 1, 4,
  // 7.
  const uint8_t* in = src.getPixels() + std::clamp(channel, 0, n - 1);
  for (std::size_t i = 0; i < count; ++i) out[i] = in[i * static_cast<std::size_t>(n)];
}

ofPointView ofSceneView(const ofCamera& cam, const ofRectangle& viewport, float tiltDegrees, int windowWidth,
                        int windowHeight) {
  ofMat44 tilt;
  tilt.makeRotation(ofQuat().makeAxisAngle(tiltDegrees, 1, 0, 0));
  ofPointView v;
  v.modelViewProjection = cam.modelViewProjection(viewport, tilt);
  v.viewport[0] = static_cast<int>(viewport.x);
  v.viewport[1] = static_cast<int>(viewport.y);
  v.viewport[2] = static_cast<int>(viewport.width);
  v.viewport[3] = static_cast<int>(viewport.height);
  v.windowWidth = windowWidth;
  v.windowHeight = windowHeight;
  return v;
}

ofDepthUnprojection ofSensorUnprojection(const ofxOpenNI& sensor, int width, int height) {
  ofDepthUnprojection u;
  if (width <= 0 || height <= 0) return u;
  constexpr float kDepth = 1000;
  const ofVector3 first = sensor.projectiveToWorld(ofVector3(0, 0, kDepth));
  // This point is one past the last pixel, so the span divides by width and height, not by one
  // less.
  const ofVector3 last =
      sensor.projectiveToWorld(ofVector3(static_cast<float>(width), static_cast<float>(height), kDepth));
  // If x at 1000 mm runs from -560 to 560 over 640 pixels, ox is -0.56 and sx is 1120 / 640000 =
  // 0.00175. Pixel 320 then gives -0.56 + 320 * 0.00175 = 0, the middle.
  u.ox = first.x / kDepth;
  u.oy = first.y / kDepth;
  u.sx = (last.x - first.x) / (kDepth * static_cast<float>(width));
  u.sy = (last.y - first.y) / (kDepth * static_cast<float>(height));
  return u;
}
