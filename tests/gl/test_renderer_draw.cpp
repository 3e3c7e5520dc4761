// GL renderer drawing in a real window, read back: gradient, meshes, primitives, caches, bitmap text.
#include <GL/glew.h>

#include <cmath>
#include <limits>
#include <memory>

#include "GlTestWindow.h"
#include "RecordingRenderer.h"
#include "TestLogChannel.h"
#include "ofBitmapFont.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"
#include "ofMesh.h"
#include "ofPath.h"
#include "ofPolyline.h"

namespace {

using gltest::readPixel;
using gltest::Rgb;

// The cast is unchecked, so it holds only while the active renderer is an ofGLRenderer.
// GradientCapture installs a RecordingRenderer for the length of its constructor; calling this in
// that span would treat the recorder as the wrong type.
ofGLRenderer& gl() { return static_cast<ofGLRenderer&>(*ofActiveRenderer()); }

const Rgb kBlack{0, 0, 0};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kWhite{255, 255, 255};

class RendererDraw : public GlTest {};

TEST_F(RendererDraw, CircularGradientGreyCentreBlackCorners) {
  ofDrawBackgroundGradient(ofColors::gray, ofColors::black, GRADIENT_CIRCULAR);
  // The window is 1024 x 768, so this pixel touches the gradient's centre. Its own centre lies
  // half a pixel off the hub, hence the tolerance of one level.
  const Rgb centre = readPixel(512, 384);
  EXPECT_NEAR(centre.r, 127, 1);
  EXPECT_EQ(centre.r, centre.g);
  EXPECT_EQ(centre.g, centre.b);
  const int corners[4][2] = {{0, 0}, {1023, 0}, {0, 767}, {1023, 767}};
  for (const auto& c : corners) {
    // Packs both coordinates into one number for the failure message: corner (1023, 767) shows up
    // as 10230767.
    SCOPED_TRACE(c[0] * 10000 + c[1]);
    const Rgb p = readPixel(c[0], c[1]);
    // A corner lies hypot(512, 384) = 640 from the centre, right at the edge of the gradient's
    // disc, so the colour there has almost reached the end colour. A few levels are allowed for
    // interpolation.
    EXPECT_LE(p.r, 4) << "corners are covered and nearly black";
  }
  // Halfway to a corner the grey is about half.
  const Rgb mid = readPixel(256, 192);
  // (256, 192) is hypot(256, 192) = 320 from the centre, half of the 640 to a corner, so about 127
  // / 2 = 64 is expected. The bounds leave room on both sides.
  EXPECT_GT(mid.r, 40);
  EXPECT_LT(mid.r, 90);
  // Starts as GL_FALSE so that a query which writes nothing fails the check instead of passing it.
  GLboolean depthMask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_TRUE(depthMask);
}

TEST_F(RendererDraw, LinearAndBarGradients) {
  ofDrawBackgroundGradient(ofColors::red, ofColors::blue, GRADIENT_LINEAR);
  // Rows count downward from the top, so row 2 is next to the start colour and row 765 next to the
  // end colour. Each is about 2.5 of 768 rows away from the pure colour, a loss of roughly one
  // level.
  EXPECT_GT(readPixel(512, 2).r, 240);
  EXPECT_GT(readPixel(512, 765).b, 240);
  gltest::resetFrame();
  ofDrawBackgroundGradient(ofColors::red, ofColors::blue, GRADIENT_BAR);
  // The bar runs from the start colour at y = 384 to the end colour at both y = 0 and y = 768, so
  // the top and bottom rows must both be blue.
  EXPECT_GT(readPixel(100, 384).r, 240) << "start colour along the middle line";
  EXPECT_GT(readPixel(100, 1).b, 240);
  EXPECT_GT(readPixel(100, 766).b, 240);
}

// The gradient meshes for the 1024 x 768 window, caught by a recording renderer swapped in for a moment.
struct GradientCapture {
  // Initialised before the constructor body runs, so it holds the renderer that was active before
  // the swap. Inside this struct the name hides the function gl().
  std::shared_ptr<ofBaseRenderer> gl = ofActiveRenderer();
  std::shared_ptr<RecordingRenderer> rec = std::make_shared<RecordingRenderer>();
  // Swaps the recorder in, draws one gradient and puts the saved renderer back before returning.
  // The finished object is therefore just a holder for the recorded mesh, and drawing after it
  // goes to the window again.
  explicit GradientCapture(int shape) {
    ofInstallRenderer(rec);
    ofDrawBackgroundGradient(ofColors::gray, ofColors::black, shape);
    ofInstallRenderer(gl);
  }
};

// Compares a float colour with a byte colour scaled by 1/255, so byte 128 must arrive as about
// 0.502. EXPECT_FLOAT_EQ allows a few units in the last place, which covers different ways of
// rounding that scale.
void expectColour(const ofRgbaFloat& c, const ofRgbaByte& b) {
  EXPECT_FLOAT_EQ(c.r, b.r * (1.0f / 255.0f));
  EXPECT_FLOAT_EQ(c.g, b.g * (1.0f / 255.0f));
  EXPECT_FLOAT_EQ(c.b, b.b * (1.0f / 255.0f));
  EXPECT_FLOAT_EQ(c.a, b.a * (1.0f / 255.0f));
}

TEST_F(RendererDraw, GradientMeshGeometry) {
  {
    SCOPED_TRACE("circular");
    GradientCapture cap(GRADIENT_CIRCULAR);
    const auto& v = cap.rec->lastMeshPoints;
    // One hub, 32 rim vertices and a repeat of the first rim vertex make 34. This is an ASSERT
    // because the fixed indices below would read past the end of a shorter mesh.
    ASSERT_EQ(v.size(), 34u);
    ASSERT_EQ(cap.rec->lastMeshColors.size(), 34u);
    EXPECT_EQ(cap.rec->lastMeshPrimitive, PRIMITIVE_TRIANGLE_FAN);
    EXPECT_EQ(v[0], ofVector3(512, 384, 0));
    // The angle is pi/32, half of one of the 32 rim steps. A chord comes closest to the centre at
    // its midpoint, at r * cos(pi/32), so dividing 640 by that cosine pushes the chords out until
    // they just touch the circle through the window's corners. With r = 640 the straight edges
    // would cut inside it and could leave corners uncovered.
    const float r = 640.0f / static_cast<float>(std::cos(0.09817477315664291));
    EXPECT_NEAR(r, 643.1f, 0.05f);
    // The rim starts straight along +y from the centre, not along +x.
    EXPECT_NEAR(v[1].x, 512.0f, 1e-3f);
    EXPECT_NEAR(v[1].y, 384.0f + r, 1e-3f);
    EXPECT_EQ(v[33].z, 0.0f);
    EXPECT_NEAR(v[33].x, v[1].x, 1e-3f) << "the last rim vertex closes the fan";
    EXPECT_NEAR(v[33].y, v[1].y, 1e-3f);
    // v[9] is eight steps after v[1], and 8 of 32 steps is a quarter turn, which takes the rim
    // from +y to +x.
    EXPECT_NEAR(v[9].x, 512.0f + r, 1e-3f) << "a quarter turn on";
    EXPECT_NEAR(v[9].y, 384.0f, 1e-3f);
    expectColour(cap.rec->lastMeshColors[0], ofColors::gray);
    for (size_t i = 1; i < 34; ++i) expectColour(cap.rec->lastMeshColors[i], ofColors::black);
  }
  struct Corner {
    float x, y;
    // True where the vertex carries the gradient's first colour, false where it carries the
    // second.
    bool start;
  };
  // The linear case is the window's four corners. The bar case begins at the centre and walks the
  // border from (0, 384) round to (0, 384) again; the repeated point closes the ring, and the two
  // mid-height border points keep the start colour along the whole middle line.
  const struct {
    const char* name;
    int shape;
    std::vector<Corner> corners;
  } plain[] = {
      {"linear", GRADIENT_LINEAR, {{0, 0, true}, {1024, 0, true}, {1024, 768, false}, {0, 768, false}}},
      {"bar",
       GRADIENT_BAR,
       {{512, 384, true},
        {0, 384, true},
        {0, 0, false},
        {1024, 0, false},
        {1024, 384, true},
        {1024, 768, false},
        {0, 768, false},
        {0, 384, true}}},
  };
  for (const auto& c : plain) {
    SCOPED_TRACE(c.name);
    GradientCapture cap(c.shape);
    // Both sizes must match before the loop, which indexes the two recorded arrays by the expected
    // corner count.
    ASSERT_EQ(cap.rec->lastMeshPoints.size(), c.corners.size());
    ASSERT_EQ(cap.rec->lastMeshColors.size(), c.corners.size());
    for (size_t i = 0; i < c.corners.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(cap.rec->lastMeshPoints[i], ofVector3(c.corners[i].x, c.corners[i].y, 0));
      expectColour(cap.rec->lastMeshColors[i], c.corners[i].start ? ofColors::gray : ofColors::black);
    }
  }
}

TEST_F(RendererDraw, UnknownGradientShapeDrawsNothingAndKeepsDepthWrites) {
  // 7 is none of the three shapes used above. The call must neither draw nor change GL state.
  ofDrawBackgroundGradient(ofColors::gray, ofColors::black, 7);
  EXPECT_EQ(gltest::countLit(0, 0, 1024, 768), 0);
  GLboolean depthMask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  // The depth mask is global GL state: if it stayed off, later draws and depth clears would no
  // longer write depth.
  EXPECT_TRUE(depthMask);
}

TEST_F(RendererDraw, ColouredPointMeshAtKnownPositions) {
  struct P {
    float x, y;
    ofRgbaFloat c;
    Rgb expected;
  };
  // Coordinates end in .5 to hit pixel centres, so a one-pixel point covers exactly one pixel and
  // truncating to int finds it: 100.5 gives pixel 100.
  const P pts[] = {
      {100.5f, 100.5f, {1, 0, 0, 1}, kRed},
      {200.5f, 150.5f, {0, 1, 0, 1}, kGreen},
      {300.5f, 400.5f, {0, 0, 1, 1}, kBlue},
  };
  ofMesh mesh;
  mesh.setPrimitiveMode(PRIMITIVE_POINTS);
  for (const auto& p : pts) {
    // One colour per vertex is required for the colours to be used at all;
    // ShortOptionalArrayIsSkipped covers a mesh with too few.
    mesh.appendColor(p.c);
    mesh.appendVertex(ofVector3(p.x, p.y, 0));
  }
  mesh.drawAsPoints();
  for (const auto& p : pts) {
    SCOPED_TRACE(p.x);
    EXPECT_EQ(readPixel(static_cast<int>(p.x), static_cast<int>(p.y)), p.expected);
  }
  EXPECT_EQ(gltest::countLit(0, 0, 1024, 768), 3) << "nothing else drawn";
  // A colour array left enabled would make the next draw fetch colours through this mesh's
  // pointer, even after the mesh is gone. The vertex array, by contrast, is expected to remain
  // enabled between draws.
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
}

// After a mesh drawn with its own colours the next drawing is in the drawing colour again, not in
// whatever GL's current colour became: GL leaves it undefined after a draw with a colour array
// (Mesa happens to keep it; other drivers may leave the last vertex's colour, which would tint the
// thumbnails after the point cloud). GL's current colour is set to yellow behind the renderer's
// back before the draw, standing in for such a driver.
TEST_F(RendererDraw, DrawingColourComesBackAfterAColouredMesh) {
  const struct {
    const char* name;
    bool meshFirst;  // else the background gradient: a mesh with a colour per corner
  } cases[] = {{"after a coloured point mesh", true}, {"after a gradient background", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gltest::resetFrame();
    ofSetDrawColor(255, 0, 255);
    // Has to come after ofSetDrawColor, which would otherwise replace the yellow with magenta
    // again.
    glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    if (c.meshFirst) {
      ofMesh mesh;
      mesh.setPrimitiveMode(PRIMITIVE_POINTS);
      mesh.appendColor(ofRgbaFloat(1, 0, 0, 1));
      mesh.appendVertex(ofVector3(100.5f, 100.5f, 0));
      mesh.appendColor(ofRgbaFloat(0, 1, 0, 1));  // the last point's colour
      mesh.appendVertex(ofVector3(110.5f, 100.5f, 0));
      mesh.drawAsPoints();
      // Shows that the mesh really was drawn in its own colours; without that, the check on the
      // rectangle below would prove nothing. The gradient branch does the same with its bottom
      // row.
      ASSERT_EQ(readPixel(110, 100), kGreen);
    } else {
      ofDrawBackgroundGradient(ofColors::black, ofRgbaByte(0, 255, 0, 255), GRADIENT_LINEAR);
      const Rgb bottom = readPixel(512, 767);
      ASSERT_GT(bottom.g, 240) << "green at the bottom";
      ASSERT_EQ(bottom.r, 0);
    }
    // Drawn without setting a colour again, so it shows which colour the renderer left in force:
    // magenta if restored, yellow or the mesh's green if not.
    ofActiveRenderer()->drawRect(300, 300, 0, 20, 20);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // colour at its commas into several macro arguments.
    EXPECT_EQ(readPixel(310, 310), (Rgb{255, 0, 255}));
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    // Exact comparison works here because bytes 255 and 0 map to exactly 1.0 and 0.0.
    EXPECT_EQ(current[0], 1.0f);
    EXPECT_EQ(current[1], 0.0f);
    EXPECT_EQ(current[2], 1.0f);
    EXPECT_EQ(current[3], 1.0f);
  }
}

// Indices pick vertices out of order and twice: two triangles of a quad from four corners.
TEST_F(RendererDraw, IndexedMeshDrawsTheIndexedTriangles) {
  ofMesh mesh;
  mesh.setPrimitiveMode(PRIMITIVE_TRIANGLES);
  const ofVector3 corners[4] = {{200, 100, 0}, {300, 100, 0}, {300, 200, 0}, {200, 200, 0}};
  mesh.appendVertices(corners, 4);
  const ofRgbaFloat colours[4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
  for (const auto& col : colours) mesh.appendColor(col);
  {
    SCOPED_TRACE("one triangle: only the top-right half of the quad");
    // Corners 2, 0, 1 are (300, 200), (200, 100), (300, 100), so the diagonal runs from top left
    // to bottom right. Pixel (290, 110) is 90 across and 10 down, above the diagonal; (210, 190)
    // is 10 across and 90 down, below it.
    const uint32_t one[3] = {2, 0, 1};
    mesh.appendIndices(one, 3);
    mesh.drawFilled();
    EXPECT_FALSE(readPixel(290, 110) == kBlack);  // inside, above the diagonal
    EXPECT_EQ(readPixel(210, 190), kBlack);       // the bottom-left half stays empty
    EXPECT_EQ(readPixel(250, 90), kBlack);        // above the quad
    EXPECT_EQ(readPixel(310, 150), kBlack);       // right of it
  }
  {
    SCOPED_TRACE("both triangles: the whole quad, red on top and blue below");
    gltest::resetFrame();
    // Appended to the first three, so the mesh now holds 2, 0, 1, 0, 2, 3: six indices over the
    // same four vertices, with corners 0 and 2 used twice.
    const uint32_t other[3] = {0, 2, 3};
    mesh.appendIndices(other, 3);
    mesh.drawFilled();
    // All 10000 pixels must be lit, which also shows that the two triangles leave no gap along the
    // shared diagonal.
    EXPECT_EQ(gltest::countLit(200, 100, 100, 100), 100 * 100);
    EXPECT_EQ(gltest::countLit(190, 90, 120, 10), 0);  // nothing above
    // Row 101 is about 1.5 of 100 rows below the top edge, so blue has reached only about 4 of
    // 255; row 198 mirrors that at the bottom.
    const Rgb top = readPixel(250, 101), bottom = readPixel(250, 198);
    EXPECT_GT(top.r, 240);
    EXPECT_LT(top.b, 15);
    EXPECT_GT(bottom.b, 240);
    EXPECT_LT(bottom.r, 15);
  }
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

TEST_F(RendererDraw, ColoursIgnoredDrawInTheCurrentColourAndStayDisabled) {
  ofMesh mesh;
  mesh.setPrimitiveMode(PRIMITIVE_POINTS);
  mesh.appendColor(ofRgbaFloat(1, 0, 0, 1));
  mesh.appendVertex(ofVector3(50.5f, 60.5f, 0));
  // The colour stays stored in the mesh and its count matches the vertices, so it is this switch,
  // not a missing colour, that makes the point blue.
  mesh.ignoreColors();
  ofSetDrawColor(0, 0, 255);
  mesh.drawAsPoints();
  EXPECT_EQ(readPixel(50, 60), kBlue);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

TEST_F(RendererDraw, ShortOptionalArrayIsSkipped) {
  // Two vertices, one colour: the colour array is not handed to GL, the current colour is used.
  ofMesh mesh;
  mesh.setPrimitiveMode(PRIMITIVE_POINTS);
  mesh.appendColor(ofRgbaFloat(1, 0, 0, 1));
  mesh.appendVertex(ofVector3(10.5f, 10.5f, 0));
  mesh.appendVertex(ofVector3(20.5f, 10.5f, 0));
  // The normals are one short as well. Handing either array to GL would make it read beyond the
  // array's end for the second vertex.
  mesh.appendNormal(ofVector3(0, 0, 1));
  ofSetDrawColor(0, 255, 0);
  mesh.drawAsPoints();
  EXPECT_EQ(readPixel(10, 10), kGreen);
  EXPECT_EQ(readPixel(20, 10), kGreen);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
}

TEST_F(RendererDraw, IndicesBeyondTheVerticesAreNotDrawn) {
  ofMesh mesh;
  mesh.setPrimitiveMode(PRIMITIVE_POINTS);
  mesh.appendVertex(ofVector3(10.5f, 10.5f, 0));
  // Index 0 is valid and index 5 is not, as the mesh has a single vertex. One bad index drops the
  // whole draw: the valid point stays dark too, and one warning is logged.
  const uint32_t idx[2] = {0, 5};
  mesh.appendIndices(idx, 2);
  ScopedLogCapture log;
  mesh.drawAsPoints();
  EXPECT_EQ(gltest::countLit(0, 0, 64, 64), 0);
  EXPECT_EQ(log.channel().count(LOG_WARNING), 1);
}

struct OutOfRangeCase {
  const char* name;
  int value;
  // The complete message, compared for equality, so a change to the renderer's wording must be
  // repeated here.
  const char* log;
};
const OutOfRangeCase kMeshPrimitivesOutOfRange[] = {
    {"just past points", 7, "asked for unsupported or non existant primitive mode 7 returning GL_TRIANGLES"},
    {"past the enumerators' bit range", 8,
     "asked for unsupported or non existant primitive mode 8 returning GL_TRIANGLES"},
    {"large", 100000, "asked for unsupported or non existant primitive mode 100000 returning GL_TRIANGLES"},
    {"negative", -1, "asked for unsupported or non existant primitive mode -1 returning GL_TRIANGLES"},
};

// A mesh may hold any int as its primitive: unknown ones draw triangles after one error line.
TEST_F(RendererDraw, UnsupportedPrimitiveDrawsTrianglesAfterALog) {
  for (const auto& c : kMeshPrimitivesOutOfRange) {
    SCOPED_TRACE(c.name);
    gltest::resetFrame();
    ofMesh mesh;
    mesh.setPrimitiveMode(static_cast<ofMeshPrimitive>(c.value));
    // The mesh must keep the unknown value as given; the fallback to triangles happens at draw
    // time, not in the setter.
    EXPECT_EQ(static_cast<int>(mesh.primitiveMode()), c.value);
    mesh.appendVertex(ofVector3(100, 100, 0));
    mesh.appendVertex(ofVector3(200, 100, 0));
    mesh.appendVertex(ofVector3(100, 200, 0));
    // Capture starts after the mesh is built, so the single line counted below comes from the
    // draw. The size is an ASSERT because lines()[0] is read next.
    ScopedLogCapture log;
    mesh.drawFilled();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LOG_ERROR);
    EXPECT_EQ(log.lines()[0].module, "OF");
    EXPECT_EQ(log.lines()[0].message, c.log);
    // The long edge is the line x + y = 300, so (120, 120) with sum 240 lies inside and (190, 190)
    // with sum 380 lies outside.
    EXPECT_EQ(readPixel(120, 120), kWhite) << "drawn as a filled triangle";
    EXPECT_EQ(readPixel(190, 190), kBlack);
  }
}

const OutOfRangeCase kPolyModesOutOfRange[] = {
    {"just past fill", 3, "asked for unsupported or non existant poly mode 3 returning GL_FILL"},
    {"past the enumerators' bit range", 7, "asked for unsupported or non existant poly mode 7 returning GL_FILL"},
    {"negative", -2, "asked for unsupported or non existant poly mode -2 returning GL_FILL"},
};

// Unknown poly modes handed to a mesh fill after one error line.
TEST_F(RendererDraw, UnsupportedPolyModeFillsAfterALog) {
  for (const auto& c : kPolyModesOutOfRange) {
    SCOPED_TRACE(c.name);
    gltest::resetFrame();
    ofMesh mesh;
    mesh.setPrimitiveMode(PRIMITIVE_TRIANGLES);
    mesh.appendVertex(ofVector3(100, 100, 0));
    mesh.appendVertex(ofVector3(200, 100, 0));
    mesh.appendVertex(ofVector3(100, 200, 0));
    ScopedLogCapture log;
    mesh.drawAs(static_cast<ofPolyMode>(c.value));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LOG_ERROR);
    EXPECT_EQ(log.lines()[0].module, "OF");
    EXPECT_EQ(log.lines()[0].message, c.log);
    // This pixel is well inside the triangle, so outline or point mode would leave it black.
    EXPECT_EQ(readPixel(120, 120), kWhite) << "filled, not outlined";
    // GL writes two values for this query, front and back, so the array needs both elements even
    // though one is checked.
    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_FILL) << "the polygon mode is restored";
  }
}

struct ModeCase {
  const char* name;
  int value;
  unsigned expected;
  // Null means the value is known and nothing may be logged; otherwise the error message that must
  // appear.
  const char* log;
};
const ModeCase kPrimitives[] = {
    {"triangles", 0, GL_TRIANGLES, nullptr},
    {"strip", 1, GL_TRIANGLE_STRIP, nullptr},
    {"fan", 2, GL_TRIANGLE_FAN, nullptr},
    {"lines", 3, GL_LINES, nullptr},
    {"line strip", 4, GL_LINE_STRIP, nullptr},
    {"line loop", 5, GL_LINE_LOOP, nullptr},
    {"points", 6, GL_POINTS, nullptr},
    {"negative", -1, GL_TRIANGLES, "asked for unsupported or non existant primitive mode -1 returning GL_TRIANGLES"},
};
const ModeCase kPolyModes[] = {
    {"points", 0, GL_POINT, nullptr},
    {"wireframe", 1, GL_LINE, nullptr},
    {"fill", 2, GL_FILL, nullptr},
    {"unknown", 3, GL_FILL, "asked for unsupported or non existant poly mode 3 returning GL_FILL"},
};

// A plain TEST without the window fixture: the two mapping functions are called directly and
// nothing is drawn.
TEST(GlModeMapping, PrimitivesAndPolyModes) {
  for (const auto& c : kPrimitives) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    EXPECT_EQ(ofGLPrimitiveFor(c.value), c.expected);
    if (c.log) {
      EXPECT_TRUE(log.channel().contains(c.log, LOG_ERROR));
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
  for (const auto& c : kPolyModes) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    EXPECT_EQ(ofGLPolyModeFor(c.value), c.expected);
    if (c.log) {
      EXPECT_TRUE(log.channel().contains(c.log, LOG_ERROR));
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

TEST_F(RendererDraw, FilledAndOutlinedRectangles) {
  ofSetDrawColor(255, 0, 0);
  ofActiveRenderer()->drawRect(100, 100, 0, 50, 40);
  EXPECT_EQ(readPixel(101, 101), kRed);
  EXPECT_EQ(readPixel(125, 120), kRed);
  EXPECT_EQ(readPixel(148, 138), kRed);
  EXPECT_EQ(readPixel(99, 120), kBlack);
  EXPECT_EQ(readPixel(151, 120), kBlack);
  EXPECT_EQ(readPixel(125, 141), kBlack);
  // The rectangle covers x 100 to 149 and y 100 to 139, so 2000 lit pixels show that no extra row
  // or column is filled.
  EXPECT_EQ(gltest::countLit(0, 0, 1024, 768), 50 * 40);

  gltest::resetFrame();
  ofStyle outline;
  outline.filled = false;
  ofApplyStyle(outline);
  ofSetDrawColor(0, 255, 0);
  ofActiveRenderer()->drawRect(200, 200, 0, 60, 30);
  EXPECT_EQ(readPixel(230, 215), kBlack) << "hollow inside";
  // Each edge is looked for in a strip four pixels thick around its nominal position, since which
  // exact row or column an outline lands on is left open. The top edge at y = 200 is sought in
  // rows 198 to 201.
  EXPECT_GT(gltest::countLit(225, 198, 10, 4), 0) << "top edge";
  EXPECT_GT(gltest::countLit(225, 228, 10, 4), 0) << "bottom edge";
  EXPECT_GT(gltest::countLit(198, 210, 4, 10), 0) << "left edge";
  EXPECT_GT(gltest::countLit(258, 210, 4, 10), 0) << "right edge";
}

TEST_F(RendererDraw, CentredRectangle) {
  ofActiveRenderer()->setRectAnchorMode(RECT_ANCHOR_CENTER);
  // Centred on (300, 300) with size 20, the rectangle spans 290 to 309 on both axes. Taken as a
  // corner, the same numbers would cover 300 to 319 and leave (291, 291) dark.
  ofActiveRenderer()->drawRect(300, 300, 0, 20, 20);
  ofActiveRenderer()->setRectAnchorMode(RECT_ANCHOR_CORNER);
  EXPECT_EQ(readPixel(291, 291), kWhite);
  EXPECT_EQ(readPixel(308, 308), kWhite);
  EXPECT_EQ(readPixel(311, 300), kBlack);
  EXPECT_EQ(gltest::countLit(0, 0, 1024, 768), 400);
}

TEST_F(RendererDraw, TriangleCircleEllipseSegment) {
  ofActiveRenderer()->drawTri(10, 10, 0, 110, 10, 0, 10, 110, 0);
  EXPECT_EQ(readPixel(20, 20), kWhite);
  EXPECT_EQ(readPixel(100, 100), kBlack);
  ofActiveRenderer()->drawCircleShape(500, 300, 0, 50);
  EXPECT_EQ(readPixel(500, 300), kWhite);
  EXPECT_EQ(readPixel(540, 300), kWhite);
  EXPECT_EQ(readPixel(555, 300), kBlack);
  // 40 across and 40 down is about 56.6 from the centre, beyond the radius of 50.
  EXPECT_EQ(readPixel(540, 340), kBlack) << "outside the circle, inside its box";
  // 200 and 40 are the full width and height, so the half axes are 100 and 20. (890, 300) is 90
  // out and inside; (800, 330) is 30 down and outside, which it would not be if 40 were a radius.
  ofActiveRenderer()->drawEllipseShape(800, 300, 0, 200, 40);
  EXPECT_EQ(readPixel(890, 300), kWhite);
  EXPECT_EQ(readPixel(800, 330), kBlack);
  ofSetDrawColor(0, 0, 255);
  ofDrawSegment(100.5f, 600.5f, 0, 300.5f, 600.5f, 0);
  EXPECT_EQ(readPixel(200, 600), kBlue);
  EXPECT_EQ(readPixel(200, 605), kBlack);
}

// Number of pixels in the block that are neither black nor pure white (blended line edges).
int countPartial(int x, int y, int w, int h) {
  int n = 0;
  // Each comparison result is a bool that adds 0 or 1. The count means blended edges only when the
  // shapes are drawn in white on black.
  for (const Rgb& p : gltest::readBlock(x, y, w, h)) n += !(p == kBlack) && !(p == kWhite);
  return n;
}

struct SmoothCase {
  const char* name;
  // Kept as an int so that the table can also hold values outside the fill styles.
  int fillStyle;
  bool smoothed;
};
const SmoothCase kSmoothCases[] = {
    {"outline", FILL_OUTLINE, true},
    {"solid", FILL_SOLID, false},
    {"unknown style: an outline, not smoothed", 2, false},
    {"negative style: an outline, not smoothed", -1, false},
};

// With smoothing on, only the outline style (0) draws smoothed shapes; other styles never do.
TEST_F(RendererDraw, OnlyOutlineShapesAreSmoothed) {
  for (const auto& c : kSmoothCases) {
    SCOPED_TRACE(c.name);
    gltest::resetFrame();
    // Smoothing is on in every case, so the outcome depends on the fill style alone.
    ofActiveRenderer()->setSmoothOutlines(true);
    ofActiveRenderer()->setFillStyle(c.fillStyle);
    // A slanted triangle: smoothed edges blend into the black background.
    ofActiveRenderer()->drawTri(100.3f, 100.3f, 0, 300.7f, 140.2f, 0, 130.1f, 290.6f, 0);
    ofActiveRenderer()->drawCircleShape(600.3f, 300.2f, 0, 80.4f);
    // Both settings go back before the checks, so a failing case cannot carry its style into the
    // next one.
    ofActiveRenderer()->setFillStyle(FILL_SOLID);
    ofActiveRenderer()->setSmoothOutlines(false);
    if (c.smoothed) {
      // The two blocks enclose the triangle and the circle: x from 600.3 - 80.4 to 600.3 + 80.4
      // fits within 510 to 689. Slanted edges this long give far more than 50 blended pixels when
      // smoothed.
      EXPECT_GT(countPartial(90, 90, 220, 210), 50);
      EXPECT_GT(countPartial(510, 210, 180, 180), 50);
    } else {
      EXPECT_EQ(countPartial(90, 90, 220, 210), 0);
      EXPECT_EQ(countPartial(510, 210, 180, 180), 0);
    }
    if (c.fillStyle != FILL_SOLID) {
      EXPECT_EQ(readPixel(150, 150), kBlack) << "outline only";
      EXPECT_EQ(readPixel(600, 300), kBlack) << "outline only";
    }
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
  }
}

TEST_F(RendererDraw, CircleTableRebuiltOnlyWhenTheCountChanges) {
  // Builds are compared with this starting count, because the table has already been built by the
  // time the test begins.
  const int before = gl().circleTableBuilds();
  ofActiveRenderer()->setCircleSegments(20);  // the style's count: already built
  EXPECT_EQ(gl().circleTableBuilds(), before);
  ofActiveRenderer()->setCircleSegments(7);
  // The second call with the same count must not build again, so the two calls together add one.
  ofActiveRenderer()->setCircleSegments(7);
  EXPECT_EQ(gl().circleTableBuilds(), before + 1);
  // The reference stays in use after the count changes to 4 below: the renderer refills the same
  // polyline, so its size goes from 8 to 5 here too. Each size is the segment count plus one
  // closing point.
  const ofPolyline& table = gl().circleTableRef();
  ASSERT_EQ(table.size(), 8u);
  EXPECT_EQ(table[0], table[7]) << "the table ends where it began";
  EXPECT_NEAR(table[0].x, 1.0f, 1e-6f);
  for (size_t i = 0; i < table.size(); ++i) EXPECT_NEAR(table[i].length(), 1.0f, 1e-5f);
  // Clockwise on the y-down screen: from +x the table turns toward +y first.
  ofActiveRenderer()->setCircleSegments(4);
  const float quarter[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
  ASSERT_EQ(table.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(table[i].x, quarter[i][0], 1e-6f);
    EXPECT_NEAR(table[i].y, quarter[i][1], 1e-6f);
    EXPECT_EQ(table[i].z, 0.0f);
  }
  ofActiveRenderer()->setCircleSegments(20);
}

TEST_F(RendererDraw, SphereMeshCacheAndDrawing) {
  // As with the circle table, this reference is kept while the resolution changes; the cached mesh
  // is rebuilt in place.
  const ofMesh& sphere = gl().sphereMeshRef();
  // 20 from the style: 40 segments, 20 rings of 41 columns, two vertices each.
  EXPECT_EQ(sphere.getNumVertices(), 20u * 41u * 2u);
  EXPECT_EQ(sphere.getNumNormals(), sphere.getNumVertices());
  EXPECT_EQ(sphere.getNumTexCoords(), sphere.getNumVertices());
  EXPECT_EQ(sphere.primitiveMode(), PRIMITIVE_TRIANGLE_STRIP);
  for (const auto& v : sphere.getVertices()) ASSERT_NEAR(v.length(), 1.0f, 1e-5f);
  EXPECT_NEAR(sphere.getVertices().front().y, -1.0f, 1e-6f) << "starts at the south pole";

  // Both 1 and 0 end up at 2 rings of 5 columns with two vertices each, 20 in all.
  ofActiveRenderer()->setSphereSegments(1);  // below the minimum: 4 segments, 2 rings
  EXPECT_EQ(sphere.getNumVertices(), 2u * 5u * 2u);
  ofActiveRenderer()->setSphereSegments(0);
  EXPECT_EQ(sphere.getNumVertices(), 2u * 5u * 2u);
  // A resolution of 0 used as a divisor would turn coordinates into NaN or infinity while the
  // vertex count still looked right.
  for (const auto& v : sphere.getVertices()) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
  ofActiveRenderer()->setSphereSegments(20);
  EXPECT_EQ(sphere.getNumVertices(), 20u * 41u * 2u);

  ofTranslateBy(512, 384, 0);
  ofActiveRenderer()->drawSphereShape(0, 0, 0, 100);
  EXPECT_EQ(readPixel(512, 384), kWhite);
  // The radius is 100, so 90 is inside and 110 outside. The margin of 10 allows for perspective
  // and for the flat facets of the outline.
  EXPECT_EQ(readPixel(512 + 90, 384), kWhite);
  EXPECT_EQ(readPixel(512 + 110, 384), kBlack);
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
}

// Resolutions beyond 256 rings saturate there (twice a huge count would overflow an int); the
// saturated mesh still runs from the south pole to the north pole.
TEST(SphereMesh, HugeResolutionsSaturate) {
  ofGLRenderer r;  // builds its meshes without GL calls
  const struct {
    int limit;
    std::vector<int> beyond;
  } cases[] = {
      {256, {257, 1 << 30, std::numeric_limits<int>::max()}},
      {-256, {-257, -(1 << 30), std::numeric_limits<int>::min()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    r.setSphereSegments(c.limit);
    // A copy, not a reference: the next setSphereSegments rebuilds the mesh that these vertices
    // come from.
    const std::vector<ofVector3> atLimit = r.sphereMeshRef().getVertices();
    // 256 rings of 2 * 256 + 1 = 513 columns with two vertices each, 262656 in all.
    ASSERT_EQ(atLimit.size(), 256u * 513u * 2u);
    EXPECT_NEAR(atLimit.front().y, -1.0f, 1e-6f);
    EXPECT_NEAR(atLimit.back().y, 1.0f, 1e-6f);
    for (int n : c.beyond) {
      SCOPED_TRACE(n);
      r.setSphereSegments(n);
      EXPECT_TRUE(r.sphereMeshRef().getVertices() == atLimit);
    }
  }
}

// Two segments per ring count: 4 columns of longitude, 2 rings; worked by hand from the ring formula.
TEST_F(RendererDraw, SphereMeshVerticesNormalsAndTextureCoordinates) {
  ofActiveRenderer()->setSphereSegments(2);
  const ofMesh& sphere = gl().sphereMeshRef();
  ASSERT_EQ(sphere.getNumVertices(), 2u * 5u * 2u);
  struct V {
    size_t i;
    ofVector3 p;
    float s, t;
  };
  // An index is 2 * (ring * 5 + column), plus 1 for the upper edge: 9 is ring 0, column 4, upper,
  // and 10 is ring 1, column 0, lower. The texture s is column / 4, and t climbs from 0 at the
  // south pole by half for each ring.
  const V expected[] = {
      {0, {0, -1, 0}, 0.0f, 0.0f},  // ring 0, column 0, lower edge: the south pole
      {1, {1, 0, 0}, 0.0f, 0.5f},   // upper edge: the equator at 0 degrees
      {3, {0, 0, 1}, 0.25f, 0.5f},  // column 1: a quarter turn toward +z
      {5, {-1, 0, 0}, 0.5f, 0.5f},  // column 2
      {9, {1, 0, 0}, 1.0f, 0.5f},   // column 4 closes the ring
      {10, {1, 0, 0}, 0.0f, 0.5f},  // ring 1 starts on the equator
      {11, {0, 1, 0}, 0.0f, 1.0f},  // and reaches the north pole
  };
  const ofVector3* normals = sphere.getNormalsPointer();
  const ofVector2* tex = sphere.getTexCoordsPointer();
  for (const auto& e : expected) {
    SCOPED_TRACE(e.i);
    const ofVector3& v = sphere.getVertices()[e.i];
    EXPECT_NEAR(v.x, e.p.x, 1e-6f);
    EXPECT_NEAR(v.y, e.p.y, 1e-6f);
    EXPECT_NEAR(v.z, e.p.z, 1e-6f);
    EXPECT_EQ(normals[e.i], v) << "unit sphere: the normal is the vertex";
    EXPECT_FLOAT_EQ(tex[e.i].x, e.s);
    EXPECT_FLOAT_EQ(tex[e.i].y, e.t);
  }
  ofActiveRenderer()->setSphereSegments(20);
}

TEST_F(RendererDraw, VerticesAndPolylines) {
  std::vector<ofVector3> pts = {{10.5f, 700.5f, 0}, {12.5f, 700.5f, 0}};
  ofActiveRenderer()->drawVertices(pts, PRIMITIVE_POINTS);
  EXPECT_EQ(readPixel(10, 700), kWhite);
  // The gap between the two points stays dark, so they were drawn as points and not joined.
  EXPECT_EQ(readPixel(11, 700), kBlack);
  ofActiveRenderer()->drawVertices({}, PRIMITIVE_POINTS);  // nothing happens

  ofPolyline line;
  line.addVertex(600.5f, 600.5f, 0);
  line.addVertex(700.5f, 600.5f, 0);
  line.addVertex(700.5f, 700.5f, 0);
  ofActiveRenderer()->drawPolyline(line);
  EXPECT_EQ(readPixel(650, 600), kWhite);
  EXPECT_EQ(readPixel(700, 650), kWhite);
  EXPECT_EQ(readPixel(650, 650), kBlack) << "open: no closing edge";
  // The closing edge goes from (700.5, 700.5) back to (600.5, 600.5) and so passes through pixel
  // (650, 650), which was dark a moment ago.
  line.setClosed(true);
  ofActiveRenderer()->drawPolyline(line);
  EXPECT_EQ(readPixel(650, 650), kWhite) << "closed: the diagonal closes the loop";
}

TEST_F(RendererDraw, PathWithItsOwnColoursModulatesAndRestores) {
  ofPath path;
  path.setUseShapeColor(true);
  path.setFillColor(ofRgbaByte(255, 128, 0, 255));
  // The fill is placed straight into the tessellation as a four-point fan, so the test does not
  // depend on how a path is turned into triangles.
  path.tessellation().setPrimitiveMode(PRIMITIVE_TRIANGLE_FAN);
  path.tessellation().appendVertex(ofVector3(10, 10, 0));
  path.tessellation().appendVertex(ofVector3(60, 10, 0));
  path.tessellation().appendVertex(ofVector3(60, 60, 0));
  path.tessellation().appendVertex(ofVector3(10, 60, 0));
  // White leaves the path's colour as it is: 128 * 255 / 255 stays 128.
  ofSetDrawColor(ofRgbaByte(255, 255, 255, 255));
  ofActiveRenderer()->drawPath(path);
  const Rgb p = readPixel(30, 30);
  EXPECT_EQ(p.r, 255);
  EXPECT_NEAR(p.g, 128, 1);
  EXPECT_EQ(p.b, 0);
  GLfloat cur[4];
  glGetFloatv(GL_CURRENT_COLOR, cur);
  // Green tells the two colours apart: 1.0 for the white drawing colour, about 0.5 if the path's
  // fill colour were still set.
  EXPECT_EQ(cur[1], 1.0f) << "the remembered colour is set again";
}

// An outlined path with its own stroke colour: modulated by the draw colour, stroked at its own
// width, then the style's width and colour come back.
TEST_F(RendererDraw, PathOutlineWithItsOwnColour) {
  ofPath path;
  path.setUseShapeColor(true);
  path.setFilled(false);
  path.setStrokeWidth(3.0f);
  path.setStrokeColor(ofRgbaByte(0, 255, 255, 255));
  ofPolyline line;
  line.addVertex(100.5f, 500.5f, 0);
  line.addVertex(300.5f, 500.5f, 0);
  path.outlines().push_back(line);
  ofSetDrawColor(ofRgbaByte(255, 128, 0, 255));
  ofActiveRenderer()->drawPath(path);
  // Channel by channel, stroke times draw colour over 255: red 0 * 255 gives 0, green 255 * 128
  // gives 128, blue 255 * 0 gives 0. Either colour alone would give a different pixel.
  EXPECT_EQ(readPixel(200, 500), (Rgb{0, 128, 0}));
  // A width of 3 centred on y = 500.5 covers rows 499 to 501, so row 503 must stay dark.
  EXPECT_EQ(readPixel(200, 501), (Rgb{0, 128, 0})) << "three pixels wide";
  EXPECT_EQ(readPixel(200, 499), (Rgb{0, 128, 0}));
  EXPECT_EQ(readPixel(200, 503), kBlack);
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f) << "the style's width again";
  GLfloat cur[4];
  glGetFloatv(GL_CURRENT_COLOR, cur);
  EXPECT_FLOAT_EQ(cur[1], 128.0f / 255.0f) << "the remembered colour again";
}

TEST_F(RendererDraw, BitmapTextAtPointUsesThePenRules) {
  ofSetBitmapTextMode(BITMAP_TEXT_AT_POINT);
  // The first glyph's top is 8 above the given y, 20 - 8 = 12. Each character moves the pen 8 to
  // the right, 10 to 18; a newline returns x to 10 and moves y down 13, 12 to 25.
  ofDrawBitmapText("ab\ncd\x01\xe9", 10, 20, 0);
  // The shared batch still holds the glyphs of the last text drawn, which lets the pen positions
  // be checked apart from the pixels.
  const auto& glyphs = ofSharedGlyphBatch().glyphs();
  ASSERT_EQ(glyphs.size(), 4u) << "control bytes and bytes 128-255 are skipped";
  const ofBitmapGlyph expected[4] = {{'a', 10, 12}, {'b', 18, 12}, {'c', 10, 25}, {'d', 18, 25}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(glyphs[i].character, expected[i].character);
    EXPECT_EQ(glyphs[i].x, expected[i].x);
    EXPECT_EQ(glyphs[i].y, expected[i].y);
    // Each glyph lights pixels inside its 8 x 13 cell below and right of the pen.
    EXPECT_GT(gltest::countLit(expected[i].x, expected[i].y, 8, 13), 3);
  }
  // Nothing above the first line or right of the second column.
  EXPECT_EQ(gltest::countLit(0, 0, 64, 12), 0);
  // Two columns of 8 from x = 10 end at 26, and the second line ends at 25 + 13 = 38, so nothing
  // may be lit from there on.
  EXPECT_EQ(gltest::countLit(26, 0, 64, 64), 0);
  EXPECT_EQ(gltest::countLit(10, 38, 64, 30), 0);
}

// Pen positions beyond the int range saturate: the text lands far off screen, nothing wraps round.
TEST_F(RendererDraw, BitmapTextFarOffScreenSaturates) {
  ofActiveRenderer()->drawBitmapText("ab", 1e10f, -1e10f, 0, BITMAP_TEXT_AT_POINT);
  const auto& glyphs = ofSharedGlyphBatch().glyphs();
  ASSERT_EQ(glyphs.size(), 2u);
  for (const auto& g : glyphs) {
    SCOPED_TRACE(g.character);
    // Both glyphs are expected at the same x: the step of 8 to the second one must also stop at
    // the largest int instead of wrapping to a negative position.
    EXPECT_EQ(g.x, 2147483647);
    // Written as a subtraction because 2147483648 does not fit in an int, so its negation would
    // not be an int literal.
    EXPECT_EQ(g.y, -2147483647 - 1);
  }
  EXPECT_EQ(gltest::countLit(0, 0, 1024, 768), 0);
}

// A billboard point on the eye's own plane has no projection: nothing is drawn (not at the corner).
TEST_F(RendererDraw, BitmapTextBillboardOnTheEyePlaneDrawsNothing) {
  const ofMat44 mv = gltest::readModelView();
  // Element 14 is the z translation of the column-major matrix. A point at z = -m[14] gets
  // eye-space z = 0, and the perspective divide would then divide by zero.
  const float eyePlaneZ = -mv.data()[14];  // the default screen's eye sits at z = its distance
  // A recognisable setting made before the call, so that a blend function changed by the text
  // drawing and not put back shows up below.
  glBlendFunc(GL_ONE, GL_ONE);
  ofActiveRenderer()->drawBitmapText("eye", 500, 300, eyePlaneZ, BITMAP_TEXT_BILLBOARD);
  EXPECT_EQ(gltest::countLit(0, 0, 1024, 768), 0);
  GLint src = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  EXPECT_EQ(src, GL_ONE) << "blend function restored";
  EXPECT_EQ(gltest::readModelView(), mv);
}

TEST_F(RendererDraw, BitmapTextScreenAndViewportModes) {
  for (const int mode : {BITMAP_TEXT_SCREEN, BITMAP_TEXT_VIEWPORT}) {
    SCOPED_TRACE(mode);
    gltest::resetFrame();
    const ofMat44 mv = gltest::readModelView();
    const ofMat44 proj = gltest::readProjection();
    ofActiveRenderer()->drawBitmapText("X", 300, 200, 0, mode);
    // The pen starts at (0, -8) of the translated origin: the cell's top-left is (300, 192).
    EXPECT_GT(gltest::countLit(300, 192, 8, 13), 3);
    // This block ends at row 189, just above the glyph cell that starts at 192.
    EXPECT_EQ(gltest::countLit(280, 170, 40, 20), 0);
    EXPECT_EQ(gltest::readModelView(), mv) << "matrices restored";
    EXPECT_EQ(gltest::readProjection(), proj);
    int vp[4];
    gltest::readViewport(vp);
    EXPECT_EQ(vp[2], 1024);
    // Every view pushed for the text must have been popped again; a leftover entry would make the
    // stack grow with each text drawn.
    EXPECT_EQ(gl().viewStackDepth(), 0u);
  }
}

TEST_F(RendererDraw, BitmapTextModelModeFlipsThePenIntoTheModel) {
  const ofMat44 mv = gltest::readModelView();
  ofActiveRenderer()->drawBitmapText("X", 300, 200, 0, BITMAP_TEXT_MODEL);
  // The model's y is mirrored: the pen's -8 lands 8 pixels below (300, 200) on this y-down screen.
  EXPECT_GT(gltest::countLit(300, 208, 8, 13), 3);
  // Rows 170 to 205 contain the whole cell at 192 to 204 where the screen mode puts the glyph, so
  // an unflipped pen would be caught here.
  EXPECT_EQ(gltest::countLit(280, 170, 40, 36), 0);
  EXPECT_EQ(gltest::readModelView(), mv);
}

TEST_F(RendererDraw, BitmapTextBillboardBehindTheFarPlaneDrawsNothing) {
  glBlendFunc(GL_ONE, GL_ONE);
  ofActiveRenderer()->drawBitmapText("far", 500, 300, -100000, BITMAP_TEXT_BILLBOARD);
  EXPECT_EQ(gltest::countLit(0, 0, 1024, 768), 0);
  // Zero is GL_ZERO, which differs from the expected GL_ONE, so a query that writes nothing cannot
  // pass.
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ONE);

  ofActiveRenderer()->drawBitmapText("near", 500, 300, 0, BITMAP_TEXT_BILLBOARD);
  // At z = 0 the default view maps the point to its own pixel, (500, 300). The pen's 8 up gives
  // row 292, and four characters of 8 give the width of 32.
  EXPECT_GT(gltest::countLit(500, 292, 32, 13), 10) << "in front: drawn at the projected point";
  glGetIntegerv(GL_BLEND_SRC, &src);
  EXPECT_EQ(src, GL_ONE) << "blend function restored after drawing too";
  EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "blending stays on";
}

}  // namespace
