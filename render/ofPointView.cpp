/*
 * Supplies one shared z mirror, built on first use, and compares views by window size, viewport
 * and matrix.
 */
#include "ofPointView.h"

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
