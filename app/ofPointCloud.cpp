#include "ofPointCloud.h"

#include <algorithm>
#include <vector>

#include "ofColor.h"
#include "ofxOpenNI.h"

namespace {
constexpr std::size_t kMaxPoints = static_cast<std::size_t>(ofPointCloud::kGridWidth / ofPointCloud::kStep) *
                                   (ofPointCloud::kGridHeight / ofPointCloud::kStep);

}  // namespace

ofPointCloud::ofPointCloud() {
  points.setPrimitiveMode(PRIMITIVE_POINTS);
  points.getVertices().reserve(kMaxPoints);
  points.getColors().reserve(kMaxPoints);
  samples.reserve(kMaxPoints);
}

void ofPointCloud::build(const ofPixels16& depthRaw, const ofPixels& color, const ofxOpenNI& sensor,
                         const ofPixels& depthColours) {
  points.clearAll();
  samples.clear();
  std::vector<ofRgbaFloat>& colors = points.getColors();
  const float f = static_cast<float>(1.0 / 255.0);
  // Depth alone is a whole picture: without colour the points are coloured by their depth.
  const bool hasPicture = color.isAllocated() && color.getWidth() > 0 && color.getHeight() > 0;
  const ofPixels& palette = hasPicture ? color : depthColours;
  // Only the part of the grid that lies inside the depth (and a colour picture) is read; the
  // coloured depth is read only where it covers the sample (colorAt gives white elsewhere).
  const int depthWidth = depthRaw.getWidth();
  const int w = std::min(kGridWidth, depthWidth);
  const int h = std::min(kGridHeight, depthRaw.getHeight());
  for (int y = 0; y < h; y += kStep) {
    for (int x = 0; x < w; x += kStep) {
      const unsigned short d = depthRaw.colorAt(x, y).r;
      if (d == 0) continue;
      int px = x, py = y;
      if (hasPicture && !ofPicturePixelOf(x, y, depthWidth, color.getWidth(), color.getHeight(), &px, &py)) continue;
      const ofRgbaByte c = palette.colorAt(px, py);
      ofRgbaFloat cf;
      cf.r = static_cast<float>(c.r * f);
      cf.g = static_cast<float>(c.g * f);
      cf.b = static_cast<float>(c.b * f);
      // A drawn point is opaque (the coloured depth's alpha only marks where a reading is).
      cf.a = hasPicture ? static_cast<float>(c.a * f) : 1.0f;
      colors.push_back(cf);
      samples.push_back(ofVector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(d)));
    }
  }
  std::vector<ofVector3>& vertices = points.getVertices();
  vertices.resize(samples.size());
  if (!samples.empty()) sensor.projectiveToWorld(samples.data(), vertices.data(), samples.size());
}
