// Where a point set lands in the window: the camera's model-view-projection and the viewport it
// draws with, the z mirror every point set is drawn with, and the one projection of a point to the
// window that stamping and picking share. Plain maths; no GL.
#pragma once

#include <algorithm>
#include <cmath>

#include "ofMat44.h"
#include "ofVector3.h"

// Point sets are drawn mirrored along z (the sensor's depth grows away from it, a camera looks
// along -z): scale (1, 1, -1), applied to a point before anything else.
const ofMat44& ofPointMirror();

struct ofPointView {
  ofMat44 modelViewProjection;            // scene to clip space, as the camera and the scene's own transform set it
  int viewport[4] = {};                   // x, y, width, height in pixels, from the bottom-left (GL's)
  int windowWidth = 0, windowHeight = 0;  // pixels
  // What a point of a point set goes through: the mirror, then the view's model-view-projection.
  ofMat44 pointTransform() const { return ofPointMirror() * modelViewProjection; }
  bool operator==(const ofPointView& o) const;
  bool operator!=(const ofPointView& o) const { return !(*this == o); }
};

// A point's place after `m` (16 floats as GL stores them) and the viewport.
struct ofWindowPoint {
  float clip[4] = {};  // clip coordinates x, y, z, w
  float x = 0, y = 0;  // window pixels, y up from the bottom row as GL counts (valid when inFront)
  float ndcZ = 0;      // clip z / w, -1 near .. 1 far (valid when inFront)
  bool inFront() const { return clip[3] > 0.0f; }
  // The centre lies inside the view volume (false for NaN positions): GL draws the point at all.
  bool insideView() const {
    const float w = clip[3];
    return w > 0.0f && std::fabs(clip[0]) <= w && std::fabs(clip[1]) <= w && std::fabs(clip[2]) <= w;
  }
  // Depth as the depth buffer holds it, 0 near .. 1 far, in double precision.
  double depth() const { return std::min((static_cast<double>(clip[2]) / clip[3] + 1.0) * 0.5, 1.0); }
};
// Inline: called once per point per frame.
inline ofWindowPoint ofProjectToWindow(const float m[16], const int viewport[4], const ofVector3& v) {
  ofWindowPoint p;
  p.clip[0] = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12];
  p.clip[1] = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13];
  p.clip[2] = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14];
  p.clip[3] = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15];
  if (!p.inFront()) return p;
  const float w = p.clip[3];
  p.x = viewport[0] + (p.clip[0] / w + 1.0f) * (viewport[2] * 0.5f);
  p.y = viewport[1] + (p.clip[1] / w + 1.0f) * (viewport[3] * 0.5f);
  p.ndcZ = p.clip[2] / w;
  return p;
}
