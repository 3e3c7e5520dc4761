// Shared fixture for the GL tests: one real 1024 x 768 window, created once by gl_main.cpp through the
// runner (ofAppGlutWindow + ofSetupWindow: GLEW loaded, an ofGLRenderer installed), never entering the
// frame loop. Tests draw into the back buffer and read it back before any swap.
//
// Usage in a tests/gl/test_*.cpp:
//     class MyGl : public GlTest {};            // SetUp() gives a fresh frame (see resetFrame)
//     TEST_F(MyGl, Something) {
//         ofSetDrawColor(255, 0, 0);
//         ofActiveRenderer()->drawRect(10, 10, 20, 20, 0);
//         EXPECT_EQ(gltest::readPixel(15, 15), (gltest::Rgb{255, 0, 0}));   // (x, y) from the top-left
//     }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "ofMat44.h"

namespace gltest {

constexpr int kWidth = 1024;  // window width in pixels
constexpr int kHeight = 768;  // window height in pixels

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// Fresh frame: default style and empty style history, viewport = window, cleared to black (colour and
// depth), default screen perspective (one unit per pixel, origin top-left, y down), blending off.
void resetFrame();
// One back-buffer pixel; (x, y) in window pixels from the top-left corner.
Rgb readPixel(int x, int y);
// A w x h block of back-buffer pixels with its top-left at (x, y) from the top-left; rows top first.
std::vector<Rgb> readBlock(int x, int y, int w, int h);
// Number of pixels in the block that are not black.
int countLit(int x, int y, int w, int h);
// The current GL model-view or projection matrix (16 floats as GL stores them).
ofMat44 readModelView();
ofMat44 readProjection();
// GL_VIEWPORT as x, y, width, height (GL's bottom-left origin).
void readViewport(int out[4]);

}  // namespace gltest

// Base fixture for GL tests: resetFrame() before each test.
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override { gltest::resetFrame(); }
};
