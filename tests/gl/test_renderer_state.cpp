// GL renderer state in a real window: viewport, screen perspective, view stack, blending, colours,
// background and clearing.
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <vector>

#include "GlTestWindow.h"
#include "TestLogChannel.h"
#include "ofAppBaseWindow.h"
#include "ofAppRunner.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"
#include "ofMat44.h"
#include "ofRectangle.h"
#include "ofVector3.h"

namespace {

// The cast is unchecked, so it relies on the active renderer being an ofGLRenderer. The tests need
// the concrete type to read the stack depths; other calls go through ofActiveRenderer().
ofGLRenderer& gl() { return static_cast<ofGLRenderer&>(*ofActiveRenderer()); }

class RendererState : public GlTest {};

TEST_F(RendererState, InstalledRendererIsGl) {
  // ASSERT rather than EXPECT, because the next lines dereference the pointer and a null one must
  // end the test here.
  ASSERT_TRUE(ofActiveRenderer());
  EXPECT_EQ(ofActiveRenderer()->getRendererType(), "GL");
  EXPECT_FALSE(ofActiveRenderer()->rendersPathsDirectly());
  EXPECT_TRUE(ofActiveRenderer()->isAutoClear());
}

// One setViewport call and the x, y, width and height GL should then hold, counted from the
// window's bottom-left corner.
struct ViewportCase {
  const char* name;
  float x, y, w, h;
  bool invertY;
  int expected[4];
};
// With invertY the caller's y runs down from the top, so GL's y is window height - (y + h): for y
// 50 and height 100 that is 768 - 150 = 618. A zero size is replaced before the inversion, so the
// last row gives 768 - (0 + 768) = 0.
const ViewportCase kViewports[] = {
    {"zero size covers the window", 0, 0, 0, 0, false, {0, 0, 1024, 768}},
    {"inverted y from the top", 0, 0, 200, 100, true, {0, 668, 200, 100}},
    {"inverted y with offset", 10, 50, 300, 100, true, {10, 618, 300, 100}},
    {"plain y is GL's", 10, 50, 300, 100, false, {10, 50, 300, 100}},
    {"fractions truncate", 10.9f, 20.7f, 100.5f, 60.99f, false, {10, 20, 100, 60}},
    {"zero height takes the window's, inverted", 0, 0, 64, 0, true, {0, 0, 64, 768}},
};

TEST_F(RendererState, ViewportWithYInversion) {
  for (const auto& c : kViewports) {
    SCOPED_TRACE(c.name);
    ofActiveRenderer()->setViewport(c.x, c.y, c.w, c.h, c.invertY);
    int vp[4];
    gltest::readViewport(vp);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vp[i], c.expected[i]) << "component " << i;
    EXPECT_EQ(ofViewportWidth(), c.expected[2]);
    EXPECT_EQ(ofViewportHeight(), c.expected[3]);
    // The current viewport is reported in GL's bottom-up coordinates, not in those passed in: the
    // second case was set with y 0 and reads back 668.
    const ofRectangle r = ofCurrentViewport();
    EXPECT_EQ(r.x, c.expected[0]);
    EXPECT_EQ(r.y, c.expected[1]);
    EXPECT_EQ(r.width, c.expected[2]);
    EXPECT_EQ(r.height, c.expected[3]);
  }
  // There is no invertY argument here, and the result is 768 - 100 = 668.
  ofActiveRenderer()->setViewportRect(ofRectangle(0, 0, 200, 100));
  int vp[4];
  gltest::readViewport(vp);
  EXPECT_EQ(vp[1], 668) << "the rectangle form inverts y";
}

// Sizes and positions beyond the int range saturate instead of wrapping; NaN counts as 0.
TEST_F(RendererState, ViewportOutOfIntRangeSaturates) {
  // GL silently clamps a viewport's width and height to this limit, so a saturated size reads back
  // as the limit and not as the largest int.
  GLint maxDims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxDims);
  // 3e9 does not fit a 32-bit int. Wrapped, it would turn negative, and GL rejects a negative size
  // and keeps the old viewport.
  ofActiveRenderer()->setViewport(0, 0, 1e10f, 3e9f, false);
  int vp[4];
  gltest::readViewport(vp);
  EXPECT_EQ(vp[0], 0);
  EXPECT_EQ(vp[1], 0);
  EXPECT_EQ(vp[2], maxDims[0]) << "the widest viewport GL allows";
  EXPECT_EQ(vp[3], maxDims[1]);

  // Converting NaN to int is undefined in C++, so it has to be replaced before the cast. The
  // ordinary width and height show that the rest of the call still takes effect.
  ofActiveRenderer()->setViewport(NAN, NAN, 100, 50, false);
  gltest::readViewport(vp);
  EXPECT_EQ(vp[0], 0);
  EXPECT_EQ(vp[1], 0);
  EXPECT_EQ(vp[2], 100);
  EXPECT_EQ(vp[3], 50);
}

// Near and far planes from a GL perspective matrix (column-major floats).
void nearFar(const ofMat44& p, float& n, float& f) {
  // A GL perspective matrix holds a = (f + n) / (n - f) and b = 2fn / (n - f), so b / (a - 1) is n
  // and b / (a + 1) is f. With a = -1.0202 and b = -134.36 this gives 66.51 and 6651. Because a is
  // close to -1, a + 1 loses digits and f comes out less exact than n.
  const float a = p.data()[10];
  const float b = p.data()[14];
  n = b / (a - 1.0f);
  f = b / (a + 1.0f);
}

TEST_F(RendererState, DefaultScreenPerspectiveFor1024x768) {
  ofResetScreenView();
  const ofMat44 proj = gltest::readProjection();
  const ofMat44 mv = gltest::readModelView();
  // Half the window height over the tangent of half the angle: 384 / tan(30°) = 384 * 1.732 =
  // 665.1. The near and far planes expected below are a tenth of this and ten times it.
  const float dist = 384.0f * std::sqrt(3.0f);  // eye distance for a 60 degree field of view
  float n = 0, f = 0;
  nearFar(proj, n, f);
  EXPECT_NEAR(n, 66.51f, 0.05f);
  EXPECT_NEAR(f, 6651.0f, 1.0f);
  // Horizontal scale is 1 / (tan(30°) * aspect), here 1 / (0.5774 * 1.3333) = 1.299.
  EXPECT_NEAR(proj.data()[0], 1.0f / (std::tan(3.14159265f / 6.0f) * 1024.0f / 768.0f), 1e-4f);
  // The plane z = 0 lies at the eye distance in front of the camera.
  EXPECT_NEAR(mv.data()[14], -dist, 0.05f);
  EXPECT_NEAR(dist, 665.1f, 0.05f);

  // One unit per pixel with the origin top-left, y down: map points through projection and model-view.
  struct Pt {
    float x, y;
    float ndcX, ndcY;
  };
  // Expected x is 2 * x / 1024 - 1 and expected y is 1 - 2 * y / 768, so (256, 192) gives (-0.5,
  // 0.5).
  const Pt pts[] = {{0, 0, -1, 1}, {1024, 768, 1, -1}, {512, 384, 0, 0}, {256, 192, -0.5f, 0.5f}};
  const ofMat44 both = product(mv, proj);  // row-vector convention: model-view first
  for (const auto& p : pts) {
    SCOPED_TRACE(p.x);
    const float* m = both.data();
    // A row vector (x, y, 0, 1) times the matrix. The points have z = 0, so elements 8 to 11 drop
    // out, and 12 to 15 add the translation.
    const float cx = p.x * m[0] + p.y * m[4] + m[12];
    const float cy = p.x * m[1] + p.y * m[5] + m[13];
    // The projection is a perspective one, so w is not 1 and both coordinates must be divided by
    // it before they can be compared.
    const float cw = p.x * m[3] + p.y * m[7] + m[15];
    EXPECT_NEAR(cx / cw, p.ndcX, 1e-4f);
    EXPECT_NEAR(cy / cw, p.ndcY, 1e-4f);
  }
}

// Flipping y mirrors one axis, which turns a right-handed system into a left-handed one. The
// recorded handedness therefore has to follow the flip flag in both directions.
TEST_F(RendererState, ScreenOrthoSetsHandednessAndFlip) {
  ofActiveRenderer()->setScreenOrtho(0, 0, ORIENTATION_DEFAULT, true, -1, 1);
  EXPECT_EQ(ofActiveRenderer()->getHandedness(), HANDEDNESS_LEFT);
  const ofMat44 both = product(gltest::readModelView(), gltest::readProjection());
  // Elements 12 and 13 are where (0, 0) ends up. An orthographic projection leaves w at 1, so no
  // division is needed.
  const float* m = both.data();
  EXPECT_NEAR(m[12], -1.0f, 1e-5f);  // (0, 0) maps to the top-left corner
  EXPECT_NEAR(m[13], 1.0f, 1e-5f);
  ofActiveRenderer()->setScreenOrtho(0, 0, ORIENTATION_DEFAULT, false, -1, 1);
  EXPECT_EQ(ofActiveRenderer()->getHandedness(), HANDEDNESS_RIGHT);
  const ofMat44 plain = product(gltest::readModelView(), gltest::readProjection());
  EXPECT_NEAR(plain.data()[13], -1.0f, 1e-5f) << "without flip (0, 0) is bottom-left";
}

// Where the model-view set up for a w x h screen sends a point (x, y), worked by hand from the
// rotate / scale / translate sequence of each orientation (GL pixels before the projection).
struct OrientationCase {
  const char* name;
  int orientation;
  bool vFlip;
  float (*mapX)(float x, float y);
  float (*mapY)(float x, float y);
};
constexpr float kW = 1024.0f;
constexpr float kH = 768.0f;
// For plus 90 with flip, the point (100, 30) goes to (768 - 30, 1024 - 100) = (738, 924). The last
// two rows cover codes that match no orientation: no turn is applied and the flip flag alone
// decides the result.
const OrientationCase kOrientations[] = {
    {"default, flipped: origin top-left", ORIENTATION_DEFAULT, true, [](float x, float) { return x; },
     [](float, float y) { return kH - y; }},
    {"default, plain", ORIENTATION_DEFAULT, false, [](float x, float) { return x; }, [](float, float y) { return y; }},
    {"upside down, flipped", ORIENTATION_UPSIDE_DOWN, true, [](float x, float) { return kW - x; },
     [](float, float y) { return y; }},
    {"upside down, plain", ORIENTATION_UPSIDE_DOWN, false, [](float x, float) { return kW - x; },
     [](float, float y) { return kH - y; }},
    {"plus 90, flipped", ORIENTATION_PLUS_90, true, [](float, float y) { return kH - y; },
     [](float x, float) { return kW - x; }},
    {"plus 90, plain", ORIENTATION_PLUS_90, false, [](float, float y) { return y; },
     [](float x, float) { return kW - x; }},
    {"minus 90, flipped", ORIENTATION_MINUS_90, true, [](float, float y) { return y; },
     [](float x, float) { return x; }},
    {"minus 90, plain", ORIENTATION_MINUS_90, false, [](float, float y) { return kH - y; },
     [](float x, float) { return x; }},
    {"unknown code: flip only", 9, true, [](float x, float) { return x; }, [](float, float y) { return kH - y; }},
    {"zero: nothing at all", 0, false, [](float x, float) { return x; }, [](float, float y) { return y; }},
};

TEST_F(RendererState, OrientationAndFlipOfTheScreenSetUp) {
  // The origin pins down the translation and the other points the rotation and scale, so a wrong
  // sign or swapped axes shows up in at least one of them.
  const float pts[][2] = {{0, 0}, {100, 30}, {1024, 768}, {7, 500}};
  for (const auto& c : kOrientations) {
    SCOPED_TRACE(c.name);
    ofActiveRenderer()->setScreenOrtho(kW, kH, c.orientation, c.vFlip, -1, 1);
    // Orientation and flip are expected in the model-view alone, so the projection is left out and
    // the results stay in pixels.
    const ofMat44 mv = gltest::readModelView();
    const float* m = mv.data();
    for (const auto& p : pts) {
      // Packs both coordinates into one number for the failure message: (100, 30) shows as
      // 1000030.
      SCOPED_TRACE(p[0] * 10000 + p[1]);
      EXPECT_NEAR(m[0] * p[0] + m[4] * p[1] + m[12], c.mapX(p[0], p[1]), 1e-3f);
      EXPECT_NEAR(m[1] * p[0] + m[5] * p[1] + m[13], c.mapY(p[0], p[1]), 1e-3f);
    }
  }
}

// ORIENTATION_FROM_WINDOW takes the window's orientation.
TEST_F(RendererState, OrientationFromTheWindow) {
  ofAppBaseWindow* window = ofGetWindowPtr();
  ASSERT_NE(window, nullptr);
  window->setOrientation(ORIENTATION_MINUS_90);
  ofActiveRenderer()->setScreenOrtho(kW, kH, ORIENTATION_FROM_WINDOW, true, -1, 1);
  // Copied before the window's orientation changes, so that it can be compared with the matrix
  // built from the explicit code.
  const ofMat44 fromWindow = gltest::readModelView();
  // The window goes back to its default first, so the next call can match only through its own
  // argument. It also keeps the turned orientation from leaking out of this test.
  window->setOrientation(ORIENTATION_DEFAULT);
  ofActiveRenderer()->setScreenOrtho(kW, kH, ORIENTATION_MINUS_90, true, -1, 1);
  EXPECT_EQ(fromWindow, gltest::readModelView());
  ofActiveRenderer()->setScreenOrtho(kW, kH, ORIENTATION_FROM_WINDOW, true, -1, 1);
  // Under the plain flip y becomes 768 - y, so the y translation equals the full height.
  EXPECT_NEAR(gltest::readModelView().data()[13], kH, 1e-3f) << "default again: flip only";
}

TEST_F(RendererState, UpsideDownOrientationTurnsTheScreen) {
  ofActiveRenderer()->setScreenPerspective(0, 0, ORIENTATION_UPSIDE_DOWN, true, 60, 0, 0);
  const ofMat44 both = product(gltest::readModelView(), gltest::readProjection());
  const float* m = both.data();
  // (0, 0) now lands at the bottom-right corner.
  EXPECT_NEAR(m[12] / m[15], 1.0f, 1e-4f);
  EXPECT_NEAR(m[13] / m[15], -1.0f, 1e-4f);
}

TEST_F(RendererState, PushPopViewRestoresViewportAndMatrices) {
  ofActiveRenderer()->setViewport(10, 20, 300, 200, false);
  const ofMat44 proj = gltest::readProjection();
  const ofMat44 mv = gltest::readModelView();
  ofSaveView();
  // One save adds a single entry to the view stack. The depths checked at the end must return to
  // zero, or a later restore would bring back a stale view.
  EXPECT_EQ(gl().viewStackDepth(), 1u);
  // Viewport and both matrices are all changed after the save, so each comparison below fails
  // unless that part was really restored.
  ofActiveRenderer()->setViewport(0, 0, 50, 50, false);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);  // popView leaves model-view selected whatever was selected
  ofRestoreView();
  int vp[4];
  gltest::readViewport(vp);
  EXPECT_EQ(vp[0], 10);
  EXPECT_EQ(vp[1], 20);
  EXPECT_EQ(vp[2], 300);
  EXPECT_EQ(vp[3], 200);
  // Compared exactly, without a tolerance: restoring must bring back the same floats and not
  // recompute them.
  EXPECT_EQ(gltest::readProjection(), proj);
  EXPECT_EQ(gltest::readModelView(), mv);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(gl().viewStackDepth(), 0u);
  EXPECT_EQ(gl().projectionStackDepth(), 0u);
  EXPECT_EQ(gl().modelViewStackDepth(), 0u);
}

TEST_F(RendererState, PopViewOnEmptyStacksLogsTwiceAndChangesNothing) {
  // An unusual viewport, so that a restore falling back to some default would be noticed.
  ofActiveRenderer()->setViewport(5, 6, 70, 80, false);
  const ofMat44 proj = gltest::readProjection();
  const ofMat44 mv = gltest::readModelView();
  // Starts after the set-up, so the count below covers the restore call.
  ScopedLogCapture log;
  ofRestoreView();
  // ASSERT because the next lines index both entries. Projection is reported before model-view,
  // and the empty viewport stack adds no message of its own.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].level, LOG_ERROR);
  EXPECT_EQ(log.lines()[0].message,
            "popView: couldn't pop projection matrix, stack empty. probably wrong anidated push/popView");
  EXPECT_EQ(log.lines()[1].level, LOG_ERROR);
  EXPECT_EQ(log.lines()[1].message,
            "popView: couldn't pop modelView matrix, stack empty. probably wrong anidated push/popView");
  int vp[4];
  gltest::readViewport(vp);
  EXPECT_EQ(vp[0], 5);
  EXPECT_EQ(vp[1], 6);
  EXPECT_EQ(vp[2], 70);
  EXPECT_EQ(vp[3], 80);
  EXPECT_EQ(gltest::readProjection(), proj);
  EXPECT_EQ(gltest::readModelView(), mv);
}

// Equation and factors are those of the colour channels; the separate alpha settings are not
// compared.
struct BlendCase {
  const char* name;
  int kind;
  GLint equation, src, dst;
};
// Screen works out as src * (1 - dst) + dst, and multiply as src * dst + dst * (1 - srcAlpha).
// Subtract needs the reversed equation, because it takes the source away from what is already
// drawn: dst - src * srcAlpha.
const BlendCase kBlends[] = {
    {"alpha", BLEND_ALPHA, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {"add", BLEND_ADD, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE},
    {"subtract", BLEND_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE},
    {"multiply", BLEND_MULTIPLY, GL_FUNC_ADD, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA},
    {"screen", BLEND_SCREEN, GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE},
};

void readBlend(GLboolean& on, GLint& eq, GLint& src, GLint& dst) {
  on = glIsEnabled(GL_BLEND);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &eq);
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  glGetIntegerv(GL_BLEND_DST_RGB, &dst);
}

TEST_F(RendererState, BlendKindsSetEquationAndFactors) {
  for (const auto& c : kBlends) {
    SCOPED_TRACE(c.name);
    // Blending off, GL_MAX and zero factors match no row of the table, so settings left by the
    // previous case cannot make this one pass.
    glDisable(GL_BLEND);
    glBlendEquation(GL_MAX);
    glBlendFunc(GL_ZERO, GL_ZERO);
    ofActiveRenderer()->applyBlendKind(c.kind);
    GLboolean on;
    GLint eq, src, dst;
    readBlend(on, eq, src, dst);
    EXPECT_TRUE(on);
    EXPECT_EQ(eq, c.equation);
    EXPECT_EQ(src, c.src);
    EXPECT_EQ(dst, c.dst);
  }
}

TEST_F(RendererState, BlendKindsOutsideTheTableLeaveGlAlone) {
  // BLEND_DISABLED belongs here too: applying it does not switch blending off, it leaves GL as it
  // was.
  const int kinds[] = {BLEND_DISABLED, 6, -1, 1000};
  // Run with blending off and on, since either starting state alone would hide a call that forces
  // that same state.
  for (const bool enabled : {false, true}) {
    for (const int kind : kinds) {
      SCOPED_TRACE(kind);
      if (enabled)
        glEnable(GL_BLEND);
      else
        glDisable(GL_BLEND);
      // The equation and this pair of factors occur in no row of kBlends, so a kind wrongly mapped
      // to one of them is caught.
      glBlendEquation(GL_MAX);
      glBlendFunc(GL_DST_ALPHA, GL_SRC_COLOR);
      ofActiveRenderer()->applyBlendKind(kind);
      GLboolean on;
      GLint eq, src, dst;
      readBlend(on, eq, src, dst);
      EXPECT_EQ(on, enabled ? GL_TRUE : GL_FALSE);
      EXPECT_EQ(eq, GL_MAX);
      EXPECT_EQ(src, GL_DST_ALPHA);
      EXPECT_EQ(dst, GL_SRC_COLOR);
    }
  }
}

struct ColourCase {
  const char* name;
  void (*set)();
  float r, g, b, a;
};
// Bytes divided by 255: 51 gives 0.2, 102 gives 0.4, and hex 0x336699 splits into 51, 102, 153, or
// 0.2, 0.4, 0.6. Forms without an alpha give 1. In the last row the separate alpha of 0 wins over
// the colour's own 255.
const ColourCase kColours[] = {
    {"gray", [] { ofActiveRenderer()->setDrawColorGray(51); }, 0.2f, 0.2f, 0.2f, 1.0f},
    {"rgba", [] { ofActiveRenderer()->setDrawColorRGBA(255, 0, 102, 51); }, 1.0f, 0.0f, 0.4f, 0.2f},
    {"rgb", [] { ofActiveRenderer()->setDrawColorRGB(0, 255, 0); }, 0.0f, 1.0f, 0.0f, 1.0f},
    {"hex", [] { ofActiveRenderer()->setDrawColorHex(0x336699); }, 0.2f, 0.4f, 0.6f, 1.0f},
    {"byte colour", [] { ofActiveRenderer()->setDrawColor(ofRgbaByte(255, 255, 0, 102)); }, 1, 1, 0, 0.4f},
    {"byte colour, own alpha", [] { ofActiveRenderer()->setDrawColorAlpha(ofRgbaByte(0, 0, 255, 255), 0); }, 0, 0, 1,
     0},
};

TEST_F(RendererState, DrawColoursAreDividedBy255) {
  for (const auto& c : kColours) {
    SCOPED_TRACE(c.name);
    c.set();
    GLfloat cur[4];
    glGetFloatv(GL_CURRENT_COLOR, cur);
    EXPECT_NEAR(cur[0], c.r, 1e-6f);
    EXPECT_NEAR(cur[1], c.g, 1e-6f);
    EXPECT_NEAR(cur[2], c.b, 1e-6f);
    EXPECT_NEAR(cur[3], c.a, 1e-6f);
  }
}

TEST_F(RendererState, BackgroundClearsAndIsRemembered) {
  // Setting the background also clears at once, which the pixel read shows. Undropped, the
  // fraction in 255.9 would give an alpha of 1.0035 instead of the 1 expected below.
  ofActiveRenderer()->setBackgroundHex(0x00ff00, 255.9f);
  EXPECT_EQ(gltest::readPixel(500, 400), (gltest::Rgb{0, 255, 0}));
  const ofRgbaFloat& bg = ofBackgroundColor();
  EXPECT_FLOAT_EQ(bg.g, 1.0f);
  EXPECT_FLOAT_EQ(bg.r, 0.0f);
  EXPECT_FLOAT_EQ(bg.a, 1.0f);

  // Clearing by value does not change the remembered background.
  ofClearRgba(255, 0, 0, 255);
  EXPECT_EQ(gltest::readPixel(0, 0), (gltest::Rgb{255, 0, 0}));
  EXPECT_FLOAT_EQ(ofBackgroundColor().g, 1.0f);
  ofActiveRenderer()->clearGray(51, 255);
  EXPECT_EQ(gltest::readPixel(1023, 767), (gltest::Rgb{51, 51, 51}));

  // Fractions are cut off, not rounded: 200.7 gives 200.
  ofActiveRenderer()->setBackgroundGray(200.7f);
  EXPECT_EQ(gltest::readPixel(10, 10), (gltest::Rgb{200, 200, 200}));
  ofActiveRenderer()->setAutoClear(false);
  EXPECT_FALSE(ofBackgroundIsAuto());
  // Switched back on so that later tests find the renderer clearing automatically, as
  // InstalledRendererIsGl expects.
  ofActiveRenderer()->setAutoClear(true);
}

TEST_F(RendererState, ClearingTheAlphaChannelKeepsTheColours) {
  // Starts with alpha 0, so the 255 read at the end can come only from clearAlphaChannel().
  ofClearRgba(10, 20, 30, 0);
  ofActiveRenderer()->clearAlphaChannel();
  EXPECT_EQ(gltest::readPixel(300, 300), (gltest::Rgb{10, 20, 30}));
  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  // The colours can survive the clear if their writes are masked off during it. The mask must be
  // opened again afterwards, or later drawing would leave the colours untouched.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(mask[i]) << "channel " << i << " writable again";
  GLfloat clear[4];
  // The call leaves its own clear colour behind, with red 0 and alpha 1, so the 10, 20, 30 set
  // above is no longer GL's clear value.
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[0], 0.0f);
  EXPECT_EQ(clear[3], 1.0f);
  GLint alphaBits = 0;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  // A window may have no alpha bits, and then there is no stored alpha to check.
  if (alphaBits > 0) {
    GLubyte a = 0;
    glReadPixels(300, 300, 1, 1, GL_ALPHA, GL_UNSIGNED_BYTE, &a);
    EXPECT_EQ(a, 255);
  }
}

TEST_F(RendererState, StrokeWidthAndClientStates) {
  ofSetStrokeWidth(3.0f);
  GLfloat w = 0;
  glGetFloatv(GL_LINE_WIDTH, &w);
  EXPECT_EQ(w, 3.0f);
  // The three arrays are set to the opposite of what is expected, so initClientStates() has to
  // change each of them.
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  ofActiveRenderer()->initClientStates();
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

// Where one point drawn after each matrix operation lands on screen, under the default screen view
// (one unit per pixel, origin at the top-left, y down). Points sit on pixel centres; expected
// pixels are worked by hand. Rotations turn about the window centre (512, 384).
struct MatrixOpCase {
  const char* name;
  void (*op)();
  ofVector3 point;
  int x, y;  // the one pixel lit, from the top-left
};
ofBaseRenderer& renderer() { return *ofActiveRenderer(); }
// Fills in the translation row alone and relies on a new ofMat44 being the identity.
ofMat44 translation(float x, float y, float z) {
  ofMat44 m;
  m.setTranslationRow({x, y, z});
  return m;
}
// Row-major, translation in row 3.
const float kTranslate100By200[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 200, 0, 1};
// A point lights the pixel that contains it, so fractions drop: scaling (100.25, 100.25) by 2 and
// 3 gives (200.5, 300.75), which is pixel (200, 300).
const MatrixOpCase kMatrixOps[] = {
    {"translate by vector", [] { renderer().translateByVector(ofVector3(100, 50, 0)); }, {10.5f, 10.5f, 0}, 110, 60},
    {"translate", [] { renderer().translateBy(200, 100, 0); }, {10.5f, 10.5f, 0}, 210, 110},
    {"scale", [] { renderer().scaleBy(2, 3, 1); }, {100.25f, 100.25f, 0}, 200, 300},
    {"rotate: about z by 90 takes x onto y (down)",
     [] {
       // The operation given last acts on the point first, so this turns about the origin and then
       // moves to the window centre. (100.5, 0.5) becomes (-0.5, 100.5), then (511.5, 484.5),
       // lighting pixel (511, 484).
       renderer().translateBy(512, 384, 0);
       renderer().rotateDegrees(90);
     },
     {100.5f, 0.5f, 0},
     511,
     484},
    {"rotate about the z axis given as a vector",
     [] {
       renderer().translateBy(512, 384, 0);
       renderer().rotateAbout(90, 0, 0, 1);
     },
     {100.5f, 0.5f, 0},
     511,
     484},
    {"rotate about x by 180 mirrors y",
     [] {
       // The half turn negates y: (100.5, -50.5) moved by (512, 384) is (612.5, 333.5).
       renderer().translateBy(512, 384, 0);
       renderer().rotateAboutX(180);
     },
     {100.5f, 50.5f, 0},
     612,
     333},
    {"rotate about y by 180 mirrors x",
     [] {
       renderer().translateBy(512, 384, 0);
       renderer().rotateAboutY(180);
     },
     {100.5f, 50.5f, 0},
     411,
     434},
    {"rotate about z by -90 takes x onto -y (up)",
     [] {
       // The opposite turn maps (x, y) to (y, -x): (0.5, -100.5), then (512.5, 283.5).
       renderer().translateBy(512, 384, 0);
       renderer().rotateAboutZ(-90);
     },
     {100.5f, 0.5f, 0},
     512,
     283},
    {"multiply by a translation",
     [] { renderer().multiplyMatrixFloats(kTranslate100By200); },
     {10.5f, 10.5f, 0},
     110,
     210},
    {"multiply by a matrix", [] { renderer().multiplyMatrix(translation(30, 40, 0)); }, {10.5f, 10.5f, 0}, 40, 50},
    {"push, change, pop: the change is gone",
     [] {
       renderer().pushCurrentMatrix();
       renderer().translateBy(300, 300, 0);
       renderer().popCurrentMatrix();
     },
     {10.5f, 10.5f, 0},
     10,
     10},
    // The eye of the default screen is 665.1 units in front of the window's plane, looking at its
    // centre: with the model-view reset, a point that far ahead lands in the middle, and one 100.5
    // units to its right and up lands 100.5 pixels right and up of it.
    {"reset: the eye's own frame", [] { renderer().resetMatrix(); }, {100.5f, 100.5f, -665.1075f}, 612, 283},
};

// The one lit pixel of the window, or (-1, -1) when none or several are lit.
void litPixel(int& x, int& y) {
  x = y = -1;
  const std::vector<gltest::Rgb> all = gltest::readBlock(0, 0, gltest::kWidth, gltest::kHeight);
  int lit = 0;
  // Pixels come row by row from the top, so at a width of 1024 index 61550 is x 110, y 60.
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    if ((all[i].r | all[i].g | all[i].b) == 0) continue;
    ++lit;
    x = i % gltest::kWidth;
    y = i / gltest::kWidth;
  }
  // The loop keeps the last lit pixel it meets, so with several lit the position means nothing and
  // is withdrawn.
  if (lit != 1) x = y = -1;
}

TEST_F(RendererState, MatrixOperationsMoveWhatIsDrawn) {
  for (const auto& c : kMatrixOps) {
    SCOPED_TRACE(c.name);
    // litPixel() accepts exactly one lit pixel, so the point drawn by the previous case has to be
    // gone.
    gltest::resetFrame();
    // Without this pair the operations would pile up from case to case.
    ofPushTransform();
    c.op();
    ofActiveRenderer()->drawVertices({c.point}, PRIMITIVE_POINTS);
    ofPopTransform();
    int x = 0, y = 0;
    litPixel(x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

// Replacing the matrix: the screen view's own model-view loaded back changes nothing; a translation
// put in front of it moves the point.
TEST_F(RendererState, ReplacedMatrixIsWhatDraws) {
  const ofMat44 screen = gltest::readModelView();
  // The left factor acts first, so the point is shifted in screen units before the view applies:
  // (10.5, 10.5) becomes (60.5, 70.5), pixel (60, 70).
  const ofMat44 shifted = translation(50, 60, 0) * screen;
  const struct {
    const char* name;
    const ofMat44* m;
    bool asFloats;
    int x, y;
  } cases[] = {
      {"the screen view again, as floats", &screen, true, 10, 10},
      {"shifted by (50, 60), as floats", &shifted, true, 60, 70},
      {"shifted by (50, 60)", &shifted, false, 60, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gltest::resetFrame();
    ofPushTransform();
    // With the identity loaded the point would not land on the expected pixel, so a replace call
    // that did nothing would fail.
    ofActiveRenderer()->resetMatrix();
    if (c.asFloats) {
      ofActiveRenderer()->replaceMatrixFloats(c.m->data());
    } else {
      ofActiveRenderer()->replaceMatrix(*c.m);
    }
    ofActiveRenderer()->drawVertices({{10.5f, 10.5f, 0}}, PRIMITIVE_POINTS);
    ofPopTransform();
    int x = 0, y = 0;
    litPixel(x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST_F(RendererState, MatrixTargetsAndPointSprites) {
  const GLint modes[] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
  // Counts down so that the loop ends with model-view selected, the matrix that later drawing code
  // expects to change.
  for (int target = 2; target >= 0; --target) {
    SCOPED_TRACE(target);
    ofSelectMatrix(target);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, modes[target]);
  }
  ofActiveRenderer()->beginPointSprites();
  EXPECT_TRUE(glIsEnabled(GL_POINT_SPRITE));
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE));
  GLint replace = 0;
  glGetTexEnviv(GL_POINT_SPRITE, GL_COORD_REPLACE, &replace);
  EXPECT_EQ(replace, 1);
  ofActiveRenderer()->endPointSprites();
  EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE));
  // These two settings are put back by hand, so the following tests do not inherit them.
  glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
  glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, 0);
}

TEST_F(RendererState, StyleRestoreReachesGl) {
  ofSaveStyle();
  // Width and colour are both changed after the save, so the values read below must have been sent
  // to GL again by the restore and not merely put back in the stored style.
  ofSetStrokeWidth(3.0f);
  ofSetDrawColor(255, 0, 0);
  ofRestoreStyle();
  GLfloat w = 0;
  glGetFloatv(GL_LINE_WIDTH, &w);
  EXPECT_EQ(w, 1.0f);
  GLfloat cur[4];
  glGetFloatv(GL_CURRENT_COLOR, cur);
  // Green tells the two colours apart: it is 0 in the red set above and 1 in white, while red is 1
  // in both.
  EXPECT_EQ(cur[1], 1.0f) << "white again";
}

}  // namespace
