#include "ofPointRenderer.h"

#include <GL/glew.h>

#include <vector>

#include "ofAppRunner.h"
#include "ofBaseRenderer.h"
#include "ofGraphics.h"

namespace {

// The sprite's disc as a texture: opaque white inside, clear outside. GL places a sprite's texture
// on the point's exact position, not on the pixels it covers, so with a texture this fine the
// point's place inside its pixel decides which edge pixels it lights, as it does for a smoothed
// point; a coarse texture would give every point the same shape and leave a lattice of holes where
// dense points meet. One texture for every point set (the program has one GL context), made at the
// first sprite draw and left to the context.
GLuint spriteTexture() {
  static GLuint id = 0;
  if (id != 0) return id;
  const bool* disc = ofSpriteDisc();
  std::vector<GLubyte> texels(kSpriteDiscTexels * kSpriteDiscTexels * 2);
  for (int i = 0; i < kSpriteDiscTexels * kSpriteDiscTexels; ++i) {
    texels[i * 2] = 255;
    texels[i * 2 + 1] = disc[i] ? 255 : 0;
  }
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, kSpriteDiscTexels, kSpriteDiscTexels, 0, GL_LUMINANCE_ALPHA,
               GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

}  // namespace

void ofPointRenderer::setup(bool sprites, bool cpuStamping, bool movingUnread) {
  roundSprites = sprites;
  if (!roundSprites) glEnable(GL_POINT_SMOOTH);
  stamping = roundSprites && cpuStamping && ofCloudSplat::suits();
  unread = movingUnread;
}

ofPointRenderer::Under ofPointRenderer::beginFrame(const ofPointView& frame) {
  // A view that the last frame had too is one the camera stays in: its background is worth keeping.
  const bool stays = frame == view;
  view = frame;
  stampFrame = stamping && ofWindowBuffersSettled();
  keptFrame = stampFrame && splat.hasBackground(view);
  movingFrame = stampFrame && !keptFrame && !stays && unread && splat.beginMoving(view, gradient);
  if (keptFrame) return UNDER_KEPT;
  return movingFrame ? UNDER_AFTER : UNDER_FIRST;
}

void ofPointRenderer::beginOverPoints() {
  // The points lie one depth step farther than they are: a tie goes to what is drawn now, as it
  // would to what was drawn before them.
  glEnable(GL_DEPTH_TEST);
}

void ofPointRenderer::endOverPoints() { glDisable(GL_DEPTH_TEST); }

void ofPointRenderer::draw(const ofMesh& points, float size) {
  if (movingFrame) {
    if (splat.drawMoving(points.getVertices(), points.getColors(), size)) {
      glPointSize(size);
      glDisable(GL_DEPTH_TEST);
      return;
    }
    // Refused: GL draws the points from now on. This frame lacks the gradient under them, so
    // another follows at once.
    stamping = stampFrame = movingFrame = false;
    drawWithGl(points, size);
    ofRequestRedraw();
    return;
  }
  if (stampFrame) {
    // Over what GL drew so far (read back now unless kept from the last frame of this view).
    if ((keptFrame || splat.keepBackground(view)) && splat.drawCloud(points.getVertices(), points.getColors(), size)) {
      // The state GL's drawing of the points leaves.
      glPointSize(size);
      glDisable(GL_DEPTH_TEST);
      return;
    }
    // Refused: GL draws the points from now on. A frame that relied on the kept background lacks
    // it, so another follows at once.
    stamping = stampFrame = false;
    if (keptFrame) ofRequestRedraw();
    keptFrame = false;
  }
  drawWithGl(points, size);
}

void ofPointRenderer::drawWithGl(const ofMesh& points, float size) {
  auto& renderer = ofActiveRenderer();
  if (!renderer) return;
  withPointState(size, [&] {
    renderer->drawMesh(points, POLY_MODE_POINTS, points.colorsInUse(), points.texturesInUse(), points.normalsInUse());
  });
}

void ofPointRenderer::drawOnGpu(ofGpuCloud& cloud, const ofGpuCloudLook& look, const ofDepthUnprojection& unprojection,
                                float size) {
  // The points GL draws, whatever else this renderer does with them.
  stampFrame = keptFrame = movingFrame = false;
  // The shader's colours leave GL's current colour as it was.
  withPointState(size, [&] { cloud.draw(look, unprojection); });
}

void ofPointRenderer::withPointState(float size, const std::function<void()>& drawPoints) {
  auto& renderer = ofActiveRenderer();
  if (!renderer) return;
  // The renderer sets its drawing colour again after the coloured points, so what is drawn next is
  // not tinted by the last point.
  glPointSize(size);
  ofPushTransform();
  renderer->multiplyMatrix(ofPointMirror());
  glEnable(GL_DEPTH_TEST);
  if (roundSprites) {
    glBindTexture(GL_TEXTURE_2D, spriteTexture());
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    renderer->beginPointSprites();
    drawPoints();
    renderer->endPointSprites();
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    drawPoints();
  }
  glDisable(GL_DEPTH_TEST);
  ofPopTransform();
}
