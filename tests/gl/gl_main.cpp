// Entry point of the GL tests: opens the one 1024 x 768 window through the runner (without entering
// the frame loop), then runs every test against it. Needs $DISPLAY (Xvfb in CI).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "GlTestWindow.h"
#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofGraphics.h"

namespace gltest {

// Puts GL into a known state before a test and reads back what the test drew. The tests share one
// window and context, so resetFrame overrides settings an earlier test may have left behind. Pixel
// reads go through readBlock, which converts top-left window coordinates to GL's bottom-left ones;
// readPixel and countLit build on it. The window must be open before any of these run, because
// they need a current context.
void resetFrame() {
  ofClearStyleHistory();
  ofApplyStyle(ofStyle());
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  // GLEW exposes this call as a function pointer, which is null where the driver does not offer
  // it.
  if (glBlendEquation) glBlendEquation(GL_FUNC_ADD);
  glDisable(GL_DEPTH_TEST);
  // A depth clear has no effect while depth writes are masked, so the mask is opened before the
  // clear below.
  glDepthMask(GL_TRUE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  glPointSize(1.0f);
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
  ofActiveRenderer()->initClientStates();
  ofSetViewport(0, 0, kWidth, kHeight, true);
  ofClearRgba(0, 0, 0, 255);
  ofResetScreenView();
}

std::vector<Rgb> readBlock(int x, int y, int w, int h) {
  std::vector<Rgb> raw(static_cast<size_t>(w) * h);
  // raw holds 3-byte pixels with no padding between rows; the default alignment of 4 would pad
  // rows whose byte count is not a multiple of 4.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The block's bottom row becomes GL's start row: y = 15 with h = 1 reads row 768 - 15 - 1 = 752.
  glReadPixels(x, kHeight - y - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
  // GL rows run bottom-up: flip to top-first.
  std::vector<Rgb> out(raw.size());
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) out[row * w + col] = raw[(h - 1 - row) * w + col];
  }
  return out;
}

Rgb readPixel(int x, int y) { return readBlock(x, y, 1, 1)[0]; }

int countLit(int x, int y, int w, int h) {
  int n = 0;
  for (const Rgb& p : readBlock(x, y, w, h)) n += (p.r | p.g | p.b) != 0;
  return n;
}

ofMat44 readModelView() {
  ofMat44 m;
  glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
  return m;
}

ofMat44 readProjection() {
  ofMat44 m;
  glGetFloatv(GL_PROJECTION_MATRIX, m.data());
  return m;
}

void readViewport(int out[4]) {
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  for (int i = 0; i < 4; ++i) out[i] = vp[i];
}

}  // namespace gltest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "gl_tests: no DISPLAY; run under Xvfb (scripts/xvfb-env.sh)\n");
    return 1;
  }
  static ofAppGlutWindow window;
  ofSetupWindow(&window, gltest::kWidth, gltest::kHeight, WINDOW_MODE_WINDOW);
  return RUN_ALL_TESTS();
}
