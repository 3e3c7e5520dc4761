// Colours, the style record and its history, and the drawing front-end's bookkeeping, checked
// against a recording renderer (no GL context needed).
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>

#include "RecordingRenderer.h"
#include "ofGraphics.h"
#include "ofMat44.h"
#include "ofPath.h"
#include "ofRectangle.h"

namespace {

// Installs a fresh recording renderer with a default style; clears everything afterwards.
class FrontEnd : public ::testing::Test {
 protected:
  // The style is reset before the install because installing pushes the current style to the
  // renderer. The final clear drops those setup calls, so a test sees only the calls it causes
  // itself.
  void SetUp() override {
    ofCurrentStyle() = ofStyle();
    ofClearStyleHistory();
    rec = std::make_shared<RecordingRenderer>();
    ofInstallRenderer(rec);
    rec->clear();
  }
  // The active renderer, the style and its history are shared by the whole process, so whatever
  // stayed behind here would leak into the next test.
  void TearDown() override {
    ofActiveRenderer().reset();
    ofCurrentStyle() = ofStyle();
    ofClearStyleHistory();
  }
  // Ownership is shared with the front-end; the fixture keeps the concrete type so that tests can
  // read the recorded calls.
  std::shared_ptr<RecordingRenderer> rec;
};

// ---- colours ----

struct ByteCase {
  const char* name;
  float r, g, b, a;
  int er, eg, eb, ea;
};
// A float is first truncated to an integer and then cut to its low 8 bits: 300 - 256 = 44, 256
// gives 0, 511 gives 255 and -1 gives 255. Casting an out-of-range float straight to a byte would
// be undefined in C++, which is why these cases are pinned down.
const ByteCase kByteColours[] = {
    {"half values truncate", 127.5f, 127.5f, 127.5f, 255.0f, 127, 127, 127, 255},
    {"full value stays", 255.0f, 255.0f, 255.0f, 255.0f, 255, 255, 255, 255},
    {"over the limit keeps the low 8 bits", 300.0f, 256.0f, 511.0f, 255.0f, 44, 0, 255, 255},
    {"negative truncates toward zero then wraps", -1.0f, -0.5f, 0.9f, 0.0f, 255, 0, 0, 0},
    {"NaN gives zero", NAN, 1.0f, 2.0f, 3.0f, 0, 1, 2, 3},
};

TEST(Colour, ByteFromFloatsTruncates) {
  for (const auto& c : kByteColours) {
    SCOPED_TRACE(c.name);
    const ofRgbaByte col(c.r, c.g, c.b, c.a);
    EXPECT_EQ(col.r, c.er);
    EXPECT_EQ(col.g, c.eg);
    EXPECT_EQ(col.b, c.eb);
    EXPECT_EQ(col.a, c.ea);
  }
}

TEST(Colour, DefaultsAreOpaqueWhiteAtEachLimit) {
  EXPECT_EQ(ofRgbaByte(), ofRgbaByte(255, 255, 255, 255));
  const ofRgbaShort s;
  EXPECT_EQ(s.r, 65535);
  EXPECT_EQ(s.a, 65535);
  const ofRgbaFloat f;
  EXPECT_EQ(f.r, 1.0f);
  EXPECT_EQ(f.a, 1.0f);
  // The 16-bit colour wraps in the same way at its own width: 70000 - 65536 = 4464.
  EXPECT_EQ(ofRgbaShort(70000.0f, 1.5f, 0, 65535).r, 70000 & 0xffff);
}

TEST(Colour, IndexAccessFallsBackToRed) {
  const ofRgbaByte c(1, 2, 3, 4);
  const int expected[] = {1, 2, 3, 4, 1, 1};
  // The indices 4 and -1 lie on either side of the valid range, and both must read red, here 1.
  const int index[] = {0, 1, 2, 3, 4, -1};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(index[i]);
    EXPECT_EQ(c[index[i]], expected[i]);
  }
}

TEST(Colour, GreyFormConversionAndModulate) {
  EXPECT_EQ(ofRgbaByte::gray(10, 20), ofRgbaByte(10, 10, 10, 20));
  const ofRgbaFloat f = ofToFloatColor(ofRgbaByte(255, 0, 51, 255));
  EXPECT_FLOAT_EQ(f.r, 1.0f);
  EXPECT_FLOAT_EQ(f.g, 0.0f);
  EXPECT_FLOAT_EQ(f.b, 51 * (1.0f / 255.0f));
  // Each channel is the product over 255, truncated: 128 * 128 / 255 = 64.25 gives 64, and 10 *
  // 255 / 255 stays 10. The alphas 7 and 9 are ignored and the result is opaque.
  EXPECT_EQ(ofModulate(ofRgbaByte(255, 128, 10, 7), ofRgbaByte(128, 128, 255, 9)), ofRgbaByte(128, 64, 10, 255));
}

TEST(Colour, NamedColours) {
  EXPECT_EQ(ofColors::gray, ofRgbaByte(127, 127, 127, 255));
  EXPECT_EQ(ofColors::black, ofRgbaByte(0, 0, 0, 255));
  EXPECT_EQ(ofColors::red, ofRgbaByte(255, 0, 0, 255));
  EXPECT_EQ(ofColors::green, ofRgbaByte(0, 255, 0, 255));
  EXPECT_EQ(ofColors::blue, ofRgbaByte(0, 0, 255, 255));
}

TEST(RenderTypes, PrimitiveAndPolyModeAre32BitInts) {
  // Meshes and the renderer store and pass any int value; out-of-range ones take the fallbacks.
  EXPECT_TRUE((std::is_same<std::underlying_type<ofMeshPrimitive>::type, int>::value));
  // A fixed underlying type makes a cast from any int to the enum well defined, even for values
  // without an enumerator.
  EXPECT_TRUE((std::is_same<std::underlying_type<ofPolyMode>::type, int>::value));
}

// ---- style ----

TEST(Style, Defaults) {
  const ofStyle s;
  EXPECT_EQ(s.drawColor, ofRgbaByte(255, 255, 255, 255));
  EXPECT_EQ(s.bgColor, ofRgbaByte(200, 200, 200, 255));
  EXPECT_EQ(s.windingMode, 0);
  EXPECT_EQ(s.rectMode, RECT_ANCHOR_CORNER);
  EXPECT_TRUE(s.filled);
  EXPECT_EQ(s.bitmapTextMode, BITMAP_TEXT_BILLBOARD);
  EXPECT_EQ(s.blendMode, BLEND_DISABLED);
  EXPECT_FALSE(s.smoothing);
  EXPECT_EQ(s.circleResolution, 20);
  EXPECT_EQ(s.sphereResolution, 20);
  EXPECT_EQ(s.curveResolution, 20);
  EXPECT_EQ(s.lineWidth, 1.0f);
}

TEST_F(FrontEnd, InstallPreparesTheRendererInOrder) {
  auto fresh = std::make_shared<RecordingRenderer>();
  // Both path settings are put to the opposite of what the install must leave, so the checks at
  // the end cannot pass by accident.
  ofSharedShapePath().setMode(0);
  ofSharedShapePath().setUseShapeColor(true);
  ofInstallRenderer(fresh);
  EXPECT_EQ(ofActiveRenderer().get(), fresh.get());
  // A count of 1 means that only the fixture's own handle is left.
  EXPECT_EQ(rec.use_count(), 1) << "the previous renderer is released";
  // The arguments are the default style's values. The comparison covers the whole list, so an
  // extra, missing or reordered call fails.
  const std::vector<std::string> expected = {
      "initClientStates()",    "setDrawColorRGBA(255,255,255,255)",
      "setCircleSegments(20)", "setSphereSegments(20)",
      "setStrokeWidth(1)",     "setRectAnchorMode(0)",
      "setFillStyle(1)",       "setSmoothOutlines(0)",
      "applyBlendKind(0)",     "setBackgroundRGBA(200,200,200,255)",
  };
  EXPECT_EQ(fresh->calls, expected);
  EXPECT_EQ(ofSharedShapePath().getMode(), 1);
  EXPECT_FALSE(ofSharedShapePath().getUseShapeColor());
}

// The style record and the renderer get different values: the record keeps the low 8 bits of each
// int (300 becomes 44), while the renderer receives the int itself.
TEST_F(FrontEnd, SetDrawColorKeepsLowBitsButForwardsTheInts) {
  ofSetDrawColor(300, 0, 0);
  EXPECT_EQ(ofCurrentStyle().drawColor, ofRgbaByte(44, 0, 0, 255));
  EXPECT_EQ(rec->calls.back(), "setDrawColorRGBA(300,0,0,255)");
  // Ints too large for a float's 24-bit mantissa still keep their own low 8 bits.
  ofSetDrawColor(16777217, 33554435, -16777217);
  // 16777217 is 2^24 + 1 and 33554435 is 2^25 + 3, so the low bytes are 1 and 3. Passing through a
  // float would round them to 16777216 and 33554436 and give 0 and 4 instead.
  EXPECT_EQ(ofCurrentStyle().drawColor, ofRgbaByte(1, 3, 255, 255));
  EXPECT_EQ(rec->color[0], 16777217) << "the renderer still gets the ints";
  EXPECT_EQ(rec->color[1], 33554435);
  EXPECT_EQ(rec->color[2], -16777217);
  // The smallest int is written as a subtraction because 2147483648 does not fit an int. The low
  // bytes of the three values are 255, 0 and 255.
  ofSetDrawColor(2147483647, -2147483647 - 1, -1);
  EXPECT_EQ(ofCurrentStyle().drawColor, ofRgbaByte(255, 0, 255, 255));
  ofSetDrawColor(ofRgbaByte(1, 2, 3, 4));
  EXPECT_EQ(ofCurrentStyle().drawColor, ofRgbaByte(1, 2, 3, 4));
  EXPECT_EQ(rec->calls.back(), "setDrawColorRGBA(1,2,3,4)");
}

TEST_F(FrontEnd, StrokeWidthGoesToStylePathAndRenderer) {
  ofSetStrokeWidth(2.5f);
  EXPECT_EQ(ofCurrentStyle().lineWidth, 2.5f);
  EXPECT_EQ(ofSharedShapePath().getStrokeWidth(), 2.5f);
  // Comparing the whole list also proves that the width is sent once and nothing else goes with
  // it.
  EXPECT_EQ(rec->calls, std::vector<std::string>{"setStrokeWidth(2.5)"});
  ofSetBitmapTextMode(BITMAP_TEXT_SCREEN);
  EXPECT_EQ(ofCurrentStyle().bitmapTextMode, BITMAP_TEXT_SCREEN);
  EXPECT_EQ(rec->calls.size(), 1u) << "text mode is not forwarded";
}

// Applying a style has to reach three places: the shared path, the renderer and the current style
// record.
TEST_F(FrontEnd, ApplyOutlineStyleSetsPathAndFill) {
  ofStyle s;
  s.filled = false;
  s.lineWidth = 4.0f;
  s.windingMode = 2;
  s.curveResolution = 7;
  s.blendMode = BLEND_ADD;
  s.smoothing = true;
  ofApplyStyle(s);
  EXPECT_FALSE(ofSharedShapePath().isFilled());
  EXPECT_EQ(ofSharedShapePath().getStrokeWidth(), 4.0f);
  EXPECT_EQ(ofSharedShapePath().getWindingMode(), 2);
  EXPECT_EQ(ofSharedShapePath().getCurveResolution(), 7);
  EXPECT_EQ(rec->fillStyle, FILL_OUTLINE);
  EXPECT_EQ(rec->count("applyBlendKind"), 1);
  EXPECT_EQ(rec->named("applyBlendKind").back(), "applyBlendKind(2)");
  EXPECT_EQ(rec->named("setSmoothOutlines").back(), "setSmoothOutlines(1)");
  EXPECT_FALSE(ofCurrentStyle().filled);

  // Only the fill flag changes. The style still says width 4, yet the path's stroke must drop to
  // 0, so switching from outlined to filled cannot leave the old outline behind.
  s.filled = true;
  ofApplyStyle(s);
  EXPECT_TRUE(ofSharedShapePath().isFilled());
  EXPECT_EQ(ofSharedShapePath().getStrokeWidth(), 0.0f) << "a filled path has no outline";
  EXPECT_EQ(rec->fillStyle, FILL_SOLID);
}

TEST_F(FrontEnd, SaveRestoreBringsBackColourAndWidth) {
  ofSaveStyle();
  ofSetStrokeWidth(3.0f);
  ofSetDrawColor(255, 0, 0);
  ofRestoreStyle();
  EXPECT_EQ(ofCurrentStyle().lineWidth, 1.0f);
  EXPECT_EQ(ofCurrentStyle().drawColor, ofRgbaByte(255, 255, 255, 255));
  // Putting back the record alone is not enough; the restored width and colour must also be sent
  // to the renderer.
  EXPECT_EQ(rec->strokeWidth, 1.0f);
  const int white[4] = {255, 255, 255, 255};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rec->color[i], white[i]);
  EXPECT_TRUE(ofStyleHistory().empty());
}

// 40 saves into a history of 32 push out the oldest 8 (widths 1 to 8). Widths 40 down to 9 then
// come back, and the last 8 restores find nothing.
TEST_F(FrontEnd, HistoryKeepsTheNewest32) {
  for (int i = 1; i <= 40; ++i) {
    ofCurrentStyle().lineWidth = static_cast<float>(i);  // save i records width i
    ofSaveStyle();
  }
  EXPECT_EQ(ofStyleHistory().size(), OF_MAX_STYLE_HISTORY);
  std::vector<float> restored;
  for (int i = 0; i < 40; ++i) {
    // A marker no save ever recorded: if it is still there after the restore, nothing was
    // restored. It is written straight to the record, so the renderer does not hear of it.
    ofCurrentStyle().lineWidth = -1.0f;
    ofRestoreStyle();
    restored.push_back(ofCurrentStyle().lineWidth);
  }
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(restored[i], 40.0f - i) << "newest first";
  }
  for (int i = 32; i < 40; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(restored[i], -1.0f) << "an empty history restores nothing";
  }
  // The 8 restores on an empty history must not touch the renderer either, so it still holds the
  // width from the 32nd restore.
  EXPECT_EQ(rec->strokeWidth, 9.0f) << "the last style applied was saved by the 9th save";
}

// ---- forwarders ----

struct ForwardCase {
  const char* name;
  // A std::function rather than a plain function pointer, because one case captures the local
  // matrix.
  std::function<void()> call;
  const char* expected;
};

// Each forwarder must cause exactly one renderer call with its arguments in the same order. Enums
// and flags are recorded as numbers, so the trailing 1 of the rect viewport is the inverted y and
// the 4 of the bitmap text is the default billboard mode.
TEST_F(FrontEnd, ForwardersReachTheRenderer) {
  const ofMat44 identity;
  const ForwardCase cases[] = {
      {"save view", [] { ofSaveView(); }, "pushView()"},
      {"restore view", [] { ofRestoreView(); }, "popView()"},
      {"viewport rect inverts y", [] { ofSetViewport(ofRectangle(1, 2, 3, 4)); }, "setViewport(1,2,3,4,1)"},
      {"viewport", [] { ofSetViewport(5, 6, 7, 8, false); }, "setViewport(5,6,7,8,0)"},
      {"current viewport", [] { ofCurrentViewport(); }, "getViewportRect()"},
      {"viewport width", [] { ofViewportWidth(); }, "viewportWidth()"},
      {"viewport height", [] { ofViewportHeight(); }, "viewportHeight()"},
      {"handedness", [] { ofSetHandedness(HANDEDNESS_LEFT); }, "setHandedness(0)"},
      {"screen view", [] { ofResetScreenView(); }, "setDefaultScreen()"},
      {"push transform", [] { ofPushTransform(); }, "pushCurrentMatrix()"},
      {"pop transform", [] { ofPopTransform(); }, "popCurrentMatrix()"},
      {"translate", [] { ofTranslateBy(1, 2, 3); }, "translateBy(1,2,3)"},
      {"scale", [] { ofScaleBy(1, -1, 2); }, "scaleBy(1,-1,2)"},
      {"rotate", [] { ofRotateAbout(90, 0, 0, 1); }, "rotateAbout(90,0,0,1)"},
      {"rotate x", [] { ofRotateAboutX(45); }, "rotateAboutX(45)"},
      {"select matrix", [] { ofSelectMatrix(MATRIX_PROJECTION); }, "setMatrixTarget(1)"},
      {"reset matrix", [] { ofResetMatrix(); }, "resetMatrix()"},
      {"load transform", [&] { ofLoadTransform(identity); }, "replaceMatrix()"},
      {"clear", [] { ofClearRgba(1, 2, 3, 4); }, "clearRGBA(1,2,3,4)"},
      {"segment", [] { ofDrawSegment(1, 2, 3, 4, 5, 6); }, "drawSegment(1,2,3,4,5,6)"},
      {"bitmap text in the style's mode", [] { ofDrawBitmapText("hi", 1, 2, 3); }, "drawBitmapText(1,2,3,4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec->clear();
    c.call();
    // Stops here on a wrong count, since calls[0] is read next.
    ASSERT_EQ(rec->calls.size(), 1u);
    EXPECT_EQ(rec->calls[0], c.expected);
  }
  rec->setRectAnchorMode(RECT_ANCHOR_CENTER);
  EXPECT_EQ(ofRectAnchorMode(), RECT_ANCHOR_CENTER);
  EXPECT_TRUE(ofBackgroundIsAuto());
  // The addresses are compared because the front-end must hand out the renderer's own colour, not
  // a copy.
  EXPECT_EQ(&ofBackgroundColor(), &rec->getBackgroundColor());
}

// Without the fixture no renderer is installed, so the test first drops any that is active.
// Forwarders must then return quietly, and queries must give fallbacks: a zero viewport and
// automatic background.
TEST(FrontEndWithoutRenderer, ForwardersDoNothing) {
  ofActiveRenderer().reset();
  ofDrawSegment(0, 0, 0, 1, 1, 1);
  ofSaveView();
  ofRestoreView();
  ofSetDrawColor(1, 2, 3);
  EXPECT_EQ(ofCurrentViewport().width, 0.0f);
  EXPECT_EQ(ofViewportWidth(), 0);
  EXPECT_TRUE(ofBackgroundIsAuto());
  // The draw colour can reach the shared style even without a renderer, so the default is put back
  // for later tests.
  ofCurrentStyle() = ofStyle();
}

// ---- composite helpers ----

TEST_F(FrontEnd, AxisTriadDrawsThreeColouredAxesAndRestores) {
  ofDrawAxisTriad(64.0f);
  EXPECT_EQ(rec->named("drawSegment"),
            (std::vector<std::string>{"drawSegment(0,0,0,64,0,0)", "drawSegment(0,0,0,0,64,0)",
                                      "drawSegment(0,0,0,0,0,64)"}));
  // Colour and width set before each segment.
  std::vector<std::string> order;
  for (const auto& c : rec->calls) {
    // rfind with position 0 is a prefix test. Only width 3 is kept, so the width of 1 sent by the
    // restore stays out of the list, while the white colour at its end does come from that
    // restore.
    if (c.rfind("setDrawColorRGBA", 0) == 0 || c.rfind("drawSegment", 0) == 0 || c.rfind("setStrokeWidth(3)", 0) == 0)
      order.push_back(c);
  }
  const std::vector<std::string> expected = {
      "setStrokeWidth(3)",
      "setDrawColorRGBA(255,0,0,255)",
      "drawSegment(0,0,0,64,0,0)",
      "setDrawColorRGBA(0,255,0,255)",
      "drawSegment(0,0,0,0,64,0)",
      "setDrawColorRGBA(0,0,255,255)",
      "drawSegment(0,0,0,0,0,64)",
      "setDrawColorRGBA(255,255,255,255)",  // restored
  };
  EXPECT_EQ(order, expected);
  EXPECT_EQ(rec->strokeWidth, 1.0f);
  EXPECT_TRUE(ofStyleHistory().empty());
}

TEST_F(FrontEnd, GridLinesForTheViewer) {
  ofDrawGridLines(800.0f, 10.0f, false);
  const auto segs = rec->named("drawSegment");
  ASSERT_EQ(segs.size(), 42u);
  EXPECT_EQ(segs.front(), "drawSegment(0,-800,-800,0,-800,800)");
  EXPECT_EQ(segs[20], "drawSegment(0,800,-800,0,800,800)");
  EXPECT_EQ(segs[21], "drawSegment(0,-800,-800,0,800,-800)");
  EXPECT_EQ(segs.back(), "drawSegment(0,-800,800,0,800,800)");
  // One width per line, then the restore brings back 1.
  auto widths = rec->named("setStrokeWidth");
  ASSERT_EQ(widths.size(), 43u);
  EXPECT_EQ(widths.back(), "setStrokeWidth(1)");
  // Drops the width sent by the restore, leaving exactly one entry for each line.
  widths.pop_back();
  // v = -800 + 80 k: 2 at the ends and the centre, 1.5 at multiples of 160, 1 elsewhere.
  const char* expected[21] = {"2", "1",   "1.5", "1",   "1.5", "1",   "1.5", "1",   "1.5", "1", "2",
                              "1", "1.5", "1",   "1.5", "1",   "1.5", "1",   "1.5", "1",   "2"};
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < 21; ++k) {
      // The trace number holds both indices: 103 means the second direction, fourth line.
      SCOPED_TRACE(pass * 100 + k);
      EXPECT_EQ(widths[pass * 21 + k], std::string("setStrokeWidth(") + expected[k] + ")");
    }
  }
  // Restoring sends a whole style, circle segments included, so this count shows how many styles
  // were applied.
  EXPECT_EQ(rec->count("setCircleSegments"), 1) << "one restore applies one style";
  EXPECT_EQ(rec->count("drawBitmapText"), 0);
  EXPECT_TRUE(ofStyleHistory().empty());
}

// The spacing is 1 / 10 = 0.1, so labels need one decimal. Each step writes two labels with the
// same value, one on each axis, which is why -1.0 appears twice before -0.9.
TEST_F(FrontEnd, GridLabelsUseTheMinorStepsDecimals) {
  ofSetBitmapTextMode(BITMAP_TEXT_AT_POINT);
  ofDrawGridLines(1.0f, 10.0f, true);
  // 21 steps with two labels each make 42; the lower bound still holds if rounding loses the last
  // step.
  ASSERT_GE(rec->texts.size(), 40u);
  EXPECT_EQ(rec->texts[0], "-1.0");
  EXPECT_EQ(rec->texts[1], "-1.0");
  EXPECT_EQ(rec->texts[2], "-0.9");
  // Labels are drawn in billboard mode (4) whatever mode the caller had set, and the caller's mode
  // must be back afterwards.
  EXPECT_EQ(rec->named("drawBitmapText")[0], "drawBitmapText(0,-1,0,4)") << "billboard mode";
  EXPECT_EQ(rec->named("drawBitmapText")[1], "drawBitmapText(0,0,-1,4)");
  EXPECT_EQ(ofCurrentStyle().bitmapTextMode, BITMAP_TEXT_AT_POINT) << "restored";
}

// A step of zero or below never leads from one end of the grid to the other, and a NaN or infinite
// size gives no usable spacing. The function must refuse these before it draws any line.
TEST_F(FrontEnd, GridWithUnusableStepDrawsNothing) {
  const float bad[][2] = {{800.0f, 0.0f}, {800.0f, -10.0f}, {NAN, 10.0f}, {INFINITY, 10.0f}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b[1]);
    rec->clear();
    ofDrawGridLines(b[0], b[1], false);
    EXPECT_EQ(rec->count("drawSegment"), 0);
  }
}

struct TextCase {
  const char* name;
  float value;
  int decimals;
  const char* text;
};
// 0.25 is exact in binary and lies halfway between 0.2 and 0.3; the tie goes to the even digit.
// 1e-40 is subnormal as a float, and the nearest value is slightly smaller, so 45 decimals show
// 99999 rather than a 1.
const TextCase kTexts[] = {
    {"one decimal", -0.9f, 1, "-0.9"},
    {"zero decimals", 80.0f, 0, "80"},
    {"negative count acts as zero", 160.0f, -2, "160"},
    {"rounds", 0.25f, 1, "0.2"},
    {"three decimals", 1.5f, 3, "1.500"},
    {"as many decimals as the smallest steps need", 1e-40f, 45, "0.000000000000000000000000000000000000000099999"},
};

TEST(NumberToText, FixedNotation) {
  for (const auto& c : kTexts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(numberToText(c.value, c.decimals), c.text);
  }
}

// The cube of edge 2 as drawn: filled, six faces of two triangles each, every corner at (+-1, +-1,
// +-1), each face flat on its side with the outward normal and wound counter-clockwise seen from
// outside; outlined, the twelve edges between corners that differ in one coordinate.
TEST_F(FrontEnd, CubeFilledAndOutlined) {
  ofDrawCube(2.0f);
  // Faces do not share vertices, because a corner needs a different normal on each of its three
  // faces: 6 * 4 = 24 vertices and 6 * 2 * 3 = 36 indices.
  ASSERT_EQ(rec->lastMeshVertices, 24u);
  ASSERT_EQ(rec->lastMeshIndices, 36u);
  EXPECT_EQ(rec->lastMeshPrimitive, PRIMITIVE_TRIANGLES);
  EXPECT_EQ(rec->count("scaleBy"), 0) << "right-handed: no mirror";
  // The push and pop around the drawing leave the caller's transform as it was.
  EXPECT_EQ(rec->calls.front(), "pushCurrentMatrix()");
  EXPECT_EQ(rec->calls.back(), "popCurrentMatrix()");
  const std::vector<ofVector3>& v = rec->lastMeshPoints;
  const std::vector<ofVector3>& n = rec->lastMeshNormals;
  const std::vector<uint32_t>& idx = rec->lastMeshIndexList;
  ASSERT_EQ(n.size(), 24u);
  for (const ofVector3& p : v) {
    // Exact comparison is fine here, since half of 2 is exactly 1.
    EXPECT_EQ(std::fabs(p.x), 1.0f);
    EXPECT_EQ(std::fabs(p.y), 1.0f);
    EXPECT_EQ(std::fabs(p.z), 1.0f);
  }
  std::vector<ofVector3> faceNormals;
  for (size_t t = 0; t < idx.size(); t += 3) {
    SCOPED_TRACE(t / 3);
    const ofVector3 &a = v[idx[t]], &b = v[idx[t + 1]], &c = v[idx[t + 2]];
    // The first corner's normal stands for the triangle. The other two must match it, or the face
    // would be shaded as if curved.
    const ofVector3 normal = n[idx[t]];
    EXPECT_EQ(n[idx[t + 1]], normal);
    EXPECT_EQ(n[idx[t + 2]], normal);
    // On the face the normal points out of: one unit from the centre along it.
    for (const ofVector3* p : {&a, &b, &c}) EXPECT_EQ(p->dot(normal), 1.0f);
    // The cross product of two edges follows the winding order, so a positive dot with the outward
    // normal means counter-clockwise. Swapping two indices would turn the sign.
    EXPECT_GT((b - a).cross(c - a).dot(normal), 0.0f) << "counter-clockwise from outside";
    // Collects each distinct normal once; six of them show that no side is missing or drawn in
    // place of another.
    if (std::find(faceNormals.begin(), faceNormals.end(), normal) == faceNormals.end()) faceNormals.push_back(normal);
  }
  EXPECT_EQ(faceNormals.size(), 6u);

  rec->clear();
  ofCurrentStyle().filled = false;
  rec->setHandedness(HANDEDNESS_LEFT);
  // Clears again, so that setting the handedness on the recorder cannot count among the cube's
  // calls.
  rec->clear();
  ofDrawCube(2.0f);
  // Outlines need no normals, so the corners are shared: 8 vertices, and 12 edges of two indices
  // each.
  ASSERT_EQ(rec->lastMeshVertices, 8u);
  ASSERT_EQ(rec->lastMeshIndices, 24u);
  EXPECT_EQ(rec->lastMeshPrimitive, PRIMITIVE_LINES);
  // A left-handed view mirrors z exactly once; the right-handed cube above had no scale at all.
  EXPECT_EQ(rec->named("scaleBy"), std::vector<std::string>{"scaleBy(1,1,-1)"});
  const std::vector<ofVector3>& corners = rec->lastMeshPoints;
  const std::vector<uint32_t>& lines = rec->lastMeshIndexList;
  std::vector<std::pair<uint32_t, uint32_t>> edges;
  for (size_t e = 0; e < lines.size(); e += 2) {
    SCOPED_TRACE(e / 2);
    const ofVector3 d = corners[lines[e + 1]] - corners[lines[e]];
    // Adds up the three comparisons as 0 or 1. A face diagonal would give 2 and a diagonal through
    // the cube 3.
    const int differing = (d.x != 0) + (d.y != 0) + (d.z != 0);
    EXPECT_EQ(differing, 1);
    EXPECT_EQ(d.length(), 2.0f);
    // The smaller index goes first, so an edge listed in both directions counts as a repeat.
    edges.emplace_back(std::min(lines[e], lines[e + 1]), std::max(lines[e], lines[e + 1]));
  }
  std::sort(edges.begin(), edges.end());
  // unique drops only neighbouring repeats, hence the sort before it; it returns the end iterator
  // when it has removed nothing.
  EXPECT_EQ(std::unique(edges.begin(), edges.end()), edges.end()) << "twelve different edges";
  for (const ofVector3& p : corners) {
    // With half an edge of 1, the three absolute coordinates of a corner add up to 3.
    EXPECT_EQ(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 3.0f);
  }
}

}  // namespace
