// OpenGL renderer image drawing: an image that keeps a texture draws a region of it.
#include "ofGLRenderer.h"
#include "ofImage.h"
#include "ofLog.h"
#include "ofTexture.h"

namespace {

// Turns an image draw call into a texture draw. The 16-bit, float and 8-bit entry points pass
// their arguments unchanged to one shared template, which asks the image for its texture and lets
// that draw the region. The pixel buffer is not read here, so what appears is whatever the texture
// holds at that moment.
template <typename Image>
void drawImageTexture(Image& image, float x, float y, float z, float w, float h, float sx, float sy, float sw,
                      float sh) {
  if (!image.isUsingTexture()) return;  // an image without texture draws nothing, silently
  ofTexture& tex = image.textureRef();
  if (tex.isAllocated()) {
    tex.drawRegion(x, y, z, w, h, sx, sy, sw, sh);
  } else {
    // Reached when the image keeps a texture that has no storage yet, such as before its first
    // allocation.
    ofLogWarning("OF") << "ofGLRenderer::draw(): texture is not allocated";
  }
}

}  // namespace

void ofGLRenderer::drawImage16(ofImage16& image, float x, float y, float z, float w, float h, float sx, float sy,
                               float sw, float sh) {
  drawImageTexture(image, x, y, z, w, h, sx, sy, sw, sh);
}

void ofGLRenderer::drawImageFloat(ofImageFloat& image, float x, float y, float z, float w, float h, float sx, float sy,
                                  float sw, float sh) {
  drawImageTexture(image, x, y, z, w, h, sx, sy, sw, sh);
}

void ofGLRenderer::drawImage8(ofImage8& image, float x, float y, float z, float w, float h, float sx, float sy,
                              float sw, float sh) {
  drawImageTexture(image, x, y, z, w, h, sx, sy, sw, sh);
}
