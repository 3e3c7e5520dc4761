#include "ofPointCloud.h"

#include <GL/glew.h>

#include <algorithm>

#include "ofColor.h"
#include "ofGraphics.h"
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

void ofPointCloud::build(const ofPixels16& depthRaw, const ofPixels& color, const ofxOpenNI& sensor) {
  points.clearAll();
  samples.clear();
  std::vector<ofRgbaFloat>& colors = points.getColors();
  const float f = static_cast<float>(1.0 / 255.0);
  // Only the part of the grid that lies inside both pictures is read.
  const int w = std::min({kGridWidth, depthRaw.getWidth(), color.getWidth()});
  const int h = std::min({kGridHeight, depthRaw.getHeight(), color.getHeight()});
  for (int y = 0; y < h; y += kStep) {
    for (int x = 0; x < w; x += kStep) {
      const unsigned short d = depthRaw.colorAt(x, y).r;
      if (d == 0) continue;
      const ofRgbaByte c = color.colorAt(x, y);
      ofRgbaFloat cf;
      cf.r = static_cast<float>(c.r * f);
      cf.g = static_cast<float>(c.g * f);
      cf.b = static_cast<float>(c.b * f);
      cf.a = static_cast<float>(c.a * f);
      colors.push_back(cf);
      samples.push_back(ofVector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(d)));
    }
  }
  std::vector<ofVector3>& vertices = points.getVertices();
  vertices.resize(samples.size());
  if (!samples.empty()) sensor.projectiveToWorld(samples.data(), vertices.data(), samples.size());
}

void ofPointCloud::draw() {
  // The renderer sets its drawing colour again after the coloured points, so the thumbnails drawn
  // next are not tinted by the last point.
  glPointSize(kPointSize);
  ofPushTransform();
  ofScaleBy(1, 1, -1);
  glEnable(GL_DEPTH_TEST);
  points.drawAsPoints();
  glDisable(GL_DEPTH_TEST);
  ofPopTransform();
}
