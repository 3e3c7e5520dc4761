#include "ofPointCloud.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

#include "ofColor.h"
#include "ofBaseRenderer.h"
#include "ofGraphics.h"
#include "ofxOpenNI.h"

namespace {
constexpr std::size_t kMaxPoints = static_cast<std::size_t>(ofPointCloud::kGridWidth / ofPointCloud::kStep) *
                                   (ofPointCloud::kGridHeight / ofPointCloud::kStep);

// The sprite's disc: opaque white inside the circle the point's 4 pixels span, clear outside. GL
// places a sprite's texture on the point's exact position, not on the pixels it covers, so with a
// texture this fine the point's place inside its pixel decides which edge pixels it lights, as it
// does for a smoothed point; a coarse texture would give every point the same shape and leave a
// lattice of holes where dense points meet.
constexpr int kSpriteTexels = 32;

// One texture for every cloud (the program has one GL context), made at the first sprite draw and
// left to the context.
GLuint spriteTexture() {
  static GLuint id = 0;
  if (id != 0) return id;
  std::vector<GLubyte> texels(kSpriteTexels * kSpriteTexels * 2);
  // In texture units: the texture spans the point's 4 pixels.
  const float radius = 0.5f;
  for (int y = 0; y < kSpriteTexels; ++y) {
    for (int x = 0; x < kSpriteTexels; ++x) {
      const float dx = (x + 0.5f) / kSpriteTexels - 0.5f;
      const float dy = (y + 0.5f) / kSpriteTexels - 0.5f;
      texels[(y * kSpriteTexels + x) * 2] = 255;
      texels[(y * kSpriteTexels + x) * 2 + 1] = dx * dx + dy * dy <= radius * radius ? 255 : 0;
    }
  }
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, kSpriteTexels, kSpriteTexels, 0, GL_LUMINANCE_ALPHA,
               GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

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
  int w = std::min(kGridWidth, depthRaw.getWidth());
  int h = std::min(kGridHeight, depthRaw.getHeight());
  if (hasPicture) {
    w = std::min(w, color.getWidth());
    h = std::min(h, color.getHeight());
  }
  for (int y = 0; y < h; y += kStep) {
    for (int x = 0; x < w; x += kStep) {
      const unsigned short d = depthRaw.colorAt(x, y).r;
      if (d == 0) continue;
      const ofRgbaByte c = palette.colorAt(x, y);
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

void ofPointCloud::draw() {
  // The renderer sets its drawing colour again after the coloured points, so the thumbnails drawn
  // next are not tinted by the last point.
  glPointSize(kPointSize);
  ofPushTransform();
  ofScaleBy(1, 1, -1);
  glEnable(GL_DEPTH_TEST);
  if (roundSprites) {
    glBindTexture(GL_TEXTURE_2D, spriteTexture());
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    ofActiveRenderer()->beginPointSprites();
    points.drawAsPoints();
    ofActiveRenderer()->endPointSprites();
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    points.drawAsPoints();
  }
  glDisable(GL_DEPTH_TEST);
  ofPopTransform();
}
