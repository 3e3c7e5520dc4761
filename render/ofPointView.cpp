#include "ofPointView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const ofMat44& ofPointMirror() {
  static const ofMat44 mirror = [] {
    ofMat44 m;
    m.makeScaling(ofVector3(1, 1, -1));
    return m;
  }();
  return mirror;
}

bool ofPointView::operator==(const ofPointView& o) const {
  return windowWidth == o.windowWidth && windowHeight == o.windowHeight &&
         std::memcmp(viewport, o.viewport, sizeof viewport) == 0 && modelViewProjection == o.modelViewProjection;
}

bool ofWindowPoint::insideView() const {
  const float w = clip[3];
  return w > 0.0f && std::fabs(clip[0]) <= w && std::fabs(clip[1]) <= w && std::fabs(clip[2]) <= w;
}

double ofWindowPoint::depth() const { return std::min((static_cast<double>(clip[2]) / clip[3] + 1.0) * 0.5, 1.0); }

ofWindowPoint ofProjectToWindow(const float m[16], const int viewport[4], const ofVector3& v) {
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
