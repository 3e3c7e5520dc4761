// The viewer's point cloud in a real window: built from a recording of the synthetic scene played
// through the sensor class, its points land on the pixels the camera's matrices predict, in the
// colours of the recorded picture; its contents follow the sampling grid; drawing leaves the state
// the rest of the frame relies on. The render layer's point renderer draws it with GL's sprites or
// smoothing, or stamps it on the CPU over a kept background, and falls back to GL when refused.
#include <GL/glew.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GlTestWindow.h"
#include "ofCamera.h"
#include "TestLogChannel.h"
#include "ofCloudSplat.h"
#include "ofCloudStyle.h"
#include "ofGpuCloud.h"
#include "ofGraphics.h"
#include "ofInfoLine.h"
#include "ofPointCloud.h"
#include "ofPointRenderer.h"
#include "ofRuntimeInternal.h"
#include "ofRectangle.h"
#include "ofSyntheticScene.h"
#include "ofViewerDrawing.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"

namespace {

namespace scene = ofSyntheticScene;
using gltest::Rgb;

// One played-back sensor shared by the tests of this file: a two-frame recording, uncompressed so
// that every value comes back exactly, read without the worker thread.
class PointCloudGl : public GlTest {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/dv-point-cloud-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir() = pattern;
    ASSERT_TRUE(ofUseOpenNIModules(dir(), false));
    ofRecordingOptions options;
    options.frames = 2;
    std::string error;
    const std::string path = dir() + "/scene.oni";
    ASSERT_TRUE(ofMakeRecording(path, options, &error)) << error;
    sensor() = new ofxOpenNI();
    ASSERT_TRUE(sensor()->setup(path, "", false));
    sensor()->setPlaybackSpeed(0);
    ASSERT_TRUE(sensor()->addDepthGenerator());
    ASSERT_TRUE(sensor()->addImageGenerator());
  }
  static void TearDownTestSuite() {
    if (sensor() != nullptr) sensor()->stop();
    delete sensor();
    sensor() = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(dir(), ignored);
  }
  static std::string& dir() {
    static std::string d;
    return d;
  }
  static ofxOpenNI*& sensor() {
    static ofxOpenNI* s = nullptr;
    return s;
  }

  // Takes frames until raw depth and colour are both there; the recorded frame number, or 0.
  static int nextFrame() {
    for (int i = 0; i < 50; ++i) {
      sensor()->update();
      const ofPixels16& depth = sensor()->getDepthRawPixels();
      const ofPixels& color = sensor()->getImagePixels();
      // Raw depth is converted from the first update after it was asked for: wait for a stamp.
      if (depth.getWidth() != scene::kWidth || color.getWidth() != scene::kWidth) continue;
      const int stamp = scene::frameOfDepthStamp(0, [&depth](int x) { return depth.colorAt(x, 0).r; });
      if (stamp > 0) return stamp;
    }
    return 0;
  }
};

// The cloud drawn by GL as the viewer draws it (round sprites, or GL's smoothing), under the
// current transform.
void drawWithGl(const ofPointCloud& cloud, bool sprites = true) {
  ofPointRenderer points;
  points.setup(sprites, false);
  points.beginFrame(ofPointView());
  points.draw(cloud.mesh(), ofPointCloud::kPointSize);
}

ofRgbaFloat expectedColor(const scene::Rgb& c) {
  const float f = static_cast<float>(1.0 / 255.0);
  ofRgbaFloat out;
  out.r = static_cast<float>(c.r * f);
  out.g = static_cast<float>(c.g * f);
  out.b = static_cast<float>(c.b * f);
  out.a = static_cast<float>(255 * f);
  return out;
}

TEST_F(PointCloudGl, HoldsOneColouredPointPerSampleWithDepthInGridOrder) {
  const int frame = nextFrame();
  ASSERT_GE(frame, 1);
  ofPointCloud cloud;
  cloud.build(sensor()->getDepthRawPixels(), sensor()->getImagePixels(), *sensor());

  std::vector<ofVector3> expected;
  for (int y = 0; y < 480; y += 4)
    for (int x = 0; x < 640; x += 4)
      if (scene::depthAt(frame, x, y) != 0)
        expected.emplace_back(float(x), float(y), float(scene::depthAt(frame, x, y)));
  const ofMesh& mesh = cloud.mesh();
  ASSERT_EQ(mesh.getNumVertices(), expected.size());
  ASSERT_EQ(mesh.getNumColors(), expected.size());
  EXPECT_EQ(mesh.primitiveMode(), PRIMITIVE_POINTS);
  // The shadow columns 0..7 have no depth: two samples per row are skipped.
  EXPECT_EQ(expected.size(), 120u * 158u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ofVector3& p = cloud.projective()[i];
    ASSERT_TRUE(p.x == expected[i].x && p.y == expected[i].y && p.z == expected[i].z) << "sample " << i;
    const ofRgbaFloat want = expectedColor(scene::colorAt(frame, int(p.x), int(p.y)));
    const ofRgbaFloat& got = mesh.getColors()[i];
    ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == want.a)
        << "colour of sample (" << p.x << ", " << p.y << ")";
  }
  // The last sample is (636, 476); column 639 and row 479 are never read.
  EXPECT_EQ(cloud.projective().back().x, 636);
  EXPECT_EQ(cloud.projective().back().y, 476);
}

TEST_F(PointCloudGl, OneBatchedConversionGivesWhatOneCallPerPointGives) {
  ASSERT_GE(nextFrame(), 1);
  ofPointCloud cloud;
  cloud.build(sensor()->getDepthRawPixels(), sensor()->getImagePixels(), *sensor());
  ASSERT_GT(cloud.mesh().getNumVertices(), 0u);
  for (std::size_t i = 0; i < cloud.mesh().getNumVertices(); ++i) {
    const ofVector3 one = sensor()->projectiveToWorld(cloud.projective()[i]);
    const ofVector3& batched = cloud.mesh().getVertices()[i];
    ASSERT_TRUE(one.x == batched.x && one.y == batched.y && one.z == batched.z) << "point " << i;
  }
  // And the conversion is the sensor's real one: the centre of a wall 3 m away lies on the axis.
  const ofVector3 centre = sensor()->projectiveToWorld(ofVector3(320, 240, 3000));
  EXPECT_NEAR(centre.x, 0, 1e-3);
  EXPECT_NEAR(centre.y, 0, 1e-3);
  EXPECT_FLOAT_EQ(centre.z, 3000);
}

// Pictures of other sizes or without readings: only samples inside both pictures, only non-zero depth.
struct GridCase {
  const char* name;
  int depthW, depthH, colorW, colorH;
  std::function<uint16_t(int x, int y)> depth;
  std::size_t points;
  float lastX, lastY;  // last sample taken (when points > 0)
};

const GridCase kGrids[] = {
    {"no pictures yet", 0, 0, 0, 0, [](int, int) { return uint16_t(1000); }, 0, 0, 0},
    {"depth without colour: every reading", 640, 480, 0, 0, [](int, int) { return uint16_t(1000); }, 19200, 636, 476},
    {"all depth zero", 640, 480, 640, 480, [](int, int) { return uint16_t(0); }, 0, 0, 0},
    {"one millimetre is a reading", 640, 480, 640, 480,
     [](int x, int y) { return uint16_t(x == 100 && y == 200 ? 1 : 0); }, 1, 100, 200},
    {"full grid", 640, 480, 640, 480, [](int, int) { return uint16_t(2000); }, 19200, 636, 476},
    {"only the last row and column", 640, 480, 640, 480,
     [](int x, int y) { return uint16_t(x >= 636 || y >= 476 ? 2000 : 0); }, 160 + 120 - 1, 636, 476},
    {"never column 639 or row 479", 640, 480, 640, 480,
     [](int x, int y) { return uint16_t(x == 639 || y == 479 ? 2000 : 0); }, 0, 0, 0},
    {"smaller colour picture: the same view, half the size", 640, 480, 320, 240,
     [](int, int) { return uint16_t(2000); }, 19200, 636, 476},
    {"SXGA colour over QVGA depth", 320, 240, 1280, 1024, [](int, int) { return uint16_t(2000); }, 80 * 60, 316, 236},
    {"colour of another shape: rows past its bottom are skipped", 640, 480, 640, 360,
     [](int, int) { return uint16_t(2000); }, 160 * 90, 636, 356},
    {"smaller depth picture", 161, 121, 640, 480, [](int, int) { return uint16_t(2000); }, 41 * 31, 160, 120},
    {"larger pictures: still the 640 x 480 grid", 800, 600, 800, 600, [](int, int) { return uint16_t(2000); }, 19200,
     636, 476},
};

TEST_F(PointCloudGl, SamplesOnlyInsideBothPicturesAndOnlyReadings) {
  for (const GridCase& c : kGrids) {
    SCOPED_TRACE(c.name);
    ofPixels16 depth;
    ofPixels color;
    if (c.depthW > 0) {
      depth.allocate(c.depthW, c.depthH, 1);
      for (int y = 0; y < c.depthH; ++y)
        for (int x = 0; x < c.depthW; ++x) *depth.pixelAt(std::size_t(y) * c.depthW + x) = c.depth(x, y);
    }
    if (c.colorW > 0) {
      color.allocate(c.colorW, c.colorH, 3);
      std::fill(color.pixelAt(0), color.pixelAt(std::size_t(c.colorW) * c.colorH * 3), uint8_t(90));
    }
    ofPointCloud cloud;
    cloud.build(depth, color, *sensor());
    EXPECT_EQ(cloud.mesh().getNumVertices(), c.points);
    EXPECT_EQ(cloud.mesh().getNumColors(), c.points);
    if (c.points > 0 && !cloud.projective().empty()) {
      EXPECT_EQ(cloud.projective().back().x, c.lastX);
      EXPECT_EQ(cloud.projective().back().y, c.lastY);
    }
    // An empty cloud draws nothing and still leaves the depth test off.
    glEnable(GL_DEPTH_TEST);
    gltest::resetFrame();
    glEnable(GL_DEPTH_TEST);
    ofCamera cam;
    cam.setFarPlane(20000);
    cam.beginCamera(ofCurrentViewport());
    drawWithGl(cloud);
    cam.endCamera();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    if (c.points == 0) {
      EXPECT_EQ(gltest::countLit(0, 0, gltest::kWidth, gltest::kHeight), 0);
    }
  }
}

// Colour of another size shows the same view at another scale: depth pixel (x, y) takes the colour
// at (x, y) times the ratio of the widths (a 1280 x 1024 picture over 320 x 240 depth: four times).
TEST_F(PointCloudGl, ColourIsReadWhereTheDepthPixelSees) {
  struct {
    const char* name;
    int depthW, depthH, colorW, colorH;
  } cases[] = {{"QVGA depth, SXGA colour", 320, 240, 1280, 1024},
               {"VGA depth, SXGA colour", 640, 480, 1280, 1024},
               {"VGA depth, QVGA colour", 640, 480, 320, 240},
               {"same size", 640, 480, 640, 480}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ofPixels16 depth;
    depth.allocate(c.depthW, c.depthH, 1);
    std::fill(depth.pixelAt(0), depth.pixelAt(std::size_t(c.depthW) * c.depthH), uint16_t(2000));
    ofPixels color;
    color.allocate(c.colorW, c.colorH, 3);
    for (int y = 0; y < c.colorH; ++y) {
      for (int x = 0; x < c.colorW; ++x) {
        uint8_t* p = color.pixelAt((std::size_t(y) * c.colorW + x) * 3);
        p[0] = uint8_t(x % 251), p[1] = uint8_t(y % 241), p[2] = uint8_t((x / 251) * 16 + y / 241);
      }
    }
    ofPointCloud cloud;
    cloud.build(depth, color, *sensor());
    ASSERT_GT(cloud.projective().size(), 0u);
    const float f = static_cast<float>(1.0 / 255.0);
    const int scale = c.colorW * 64 / c.depthW;  // 64ths, for the half scale
    int wrong = 0;
    for (std::size_t i = 0; i < cloud.projective().size(); ++i) {
      const int x = int(cloud.projective()[i].x) * scale / 64, y = int(cloud.projective()[i].y) * scale / 64;
      const ofRgbaFloat& got = cloud.mesh().getColors()[i];
      wrong += !(got.r == static_cast<float>((x % 251) * f) && got.g == static_cast<float>((y % 241) * f) &&
                 got.b == static_cast<float>(((x / 251) * 16 + y / 241) * f));
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The frame stamps are for tests, not for the user: the cloud holds no point off the scene's
// surfaces (the depth stamp was a point 1 m in front of the wall), and the picture of the cloud
// holds no pixel of the colour stamp.
TEST_F(PointCloudGl, FrameStampsAreNotSeenInTheCloud) {
  const int frame = nextFrame();
  ASSERT_GE(frame, 1);
  ofPointCloud cloud;
  cloud.build(sensor()->getDepthRawPixels(), sensor()->getImagePixels(), *sensor());
  ASSERT_GT(cloud.mesh().getNumVertices(), 0u);
  int offSurface = 0;
  for (const ofVector3& p : cloud.projective()) {
    offSurface += std::fabs(p.z - scene::sceneDepthAt(frame, int(p.x), int(p.y))) > 31;
  }
  EXPECT_EQ(offSurface, 0) << "points more than 31 mm off the scene's surfaces";

  // The whole cloud in view, as from the sensor.
  ofCamera cam;
  cam.setFarPlane(20000);
  cam.beginCamera(ofCurrentViewport());
  drawWithGl(cloud);
  cam.endCamera();
  const std::vector<Rgb> shot = gltest::readBlock(0, 0, gltest::kWidth, gltest::kHeight);
  const scene::Rgb stamp = scene::colorAt(frame, 0, 0);
  ASSERT_EQ(stamp.b, 77);
  int stamped = 0, lit = 0;
  for (const Rgb& p : shot) {
    stamped += p == Rgb{stamp.r, stamp.g, stamp.b};
    lit += !(p == Rgb{0, 0, 0});
  }
  EXPECT_GT(lit, 100000);
  EXPECT_EQ(stamped, 0) << "pixels in the frame stamp's colour";
}

// Without a picture the points take the coloured depth, opaque (its alpha only marks readings), and
// white where a coloured depth of another size does not reach; it is never read outside its pixels.
TEST_F(PointCloudGl, WithoutAPictureThePointsTakeTheColouredDepth) {
  ofPixels16 depth;
  depth.allocate(640, 480, 1);
  std::fill(depth.pixelAt(0), depth.pixelAt(640 * 480), uint16_t(2000));
  ofPixels colouredDepth;
  colouredDepth.allocate(320, 240, 4);
  for (int i = 0; i < 320 * 240; ++i) {
    uint8_t* p = colouredDepth.pixelAt(std::size_t(i) * 4);
    p[0] = 0, p[1] = 209, p[2] = 255, p[3] = 0;
  }
  ofPointCloud cloud;
  cloud.build(depth, ofPixels(), *sensor(), colouredDepth);
  ASSERT_EQ(cloud.mesh().getNumVertices(), 19200u);
  const float f = static_cast<float>(1.0 / 255.0);
  int coloured = 0, white = 0;
  for (std::size_t i = 0; i < cloud.projective().size(); ++i) {
    const ofVector3& p = cloud.projective()[i];
    const ofRgbaFloat& c = cloud.mesh().getColors()[i];
    ASSERT_EQ(c.a, 1.0f);
    if (p.x < 320 && p.y < 240) {
      ASSERT_TRUE(c.r == 0 && c.g == static_cast<float>(209 * f) && c.b == 1.0f) << "(" << p.x << ", " << p.y << ")";
      ++coloured;
    } else {
      ASSERT_TRUE(c.r == 1.0f && c.g == 1.0f && c.b == 1.0f) << "(" << p.x << ", " << p.y << ")";
      ++white;
    }
  }
  EXPECT_EQ(coloured, 80 * 60);
  EXPECT_EQ(white, 19200 - 80 * 60);
}

// A rebuild keeps the arrays' storage: the second frame allocates nothing.
TEST_F(PointCloudGl, RebuildReusesItsStorage) {
  ASSERT_GE(nextFrame(), 1);
  ofPointCloud cloud;
  cloud.build(sensor()->getDepthRawPixels(), sensor()->getImagePixels(), *sensor());
  const ofVector3* vertices = cloud.mesh().getVerticesPointer();
  const ofRgbaFloat* colors = cloud.mesh().getColorsPointer();
  ASSERT_GE(nextFrame(), 1);
  cloud.build(sensor()->getDepthRawPixels(), sensor()->getImagePixels(), *sensor());
  EXPECT_EQ(cloud.mesh().getVerticesPointer(), vertices);
  EXPECT_EQ(cloud.mesh().getColorsPointer(), colors);
}

// The cloud's style on the recorded scene: the step takes every step-th pixel (every depth pixel at
// 1), the limits hide what lies outside them, the colour modes colour each point as their maps say.
TEST_F(PointCloudGl, StyleSetsTheSamplesLimitsAndColours) {
  const int frame = nextFrame();
  ASSERT_GE(frame, 1);
  struct Case {
    const char* name;
    int step, nearMm, farMm;
    ofCloudColourMode colours;
  };
  const Case cases[] = {
      {"every pixel", 1, 0, ofCloudStyle::kMaxLimitMm, CLOUD_COLOUR_PICTURE},
      {"every 2nd pixel", 2, 0, ofCloudStyle::kMaxLimitMm, CLOUD_COLOUR_PICTURE},
      {"every 8th pixel", 8, 0, ofCloudStyle::kMaxLimitMm, CLOUD_COLOUR_PICTURE},
      {"near limit hides the box", 4, 1750, ofCloudStyle::kMaxLimitMm, CLOUD_COLOUR_PICTURE},
      {"far limit hides the wall", 4, 0, 2750, CLOUD_COLOUR_PICTURE},
      {"depth map", 2, 0, ofCloudStyle::kMaxLimitMm, CLOUD_COLOUR_DEPTH},
      {"depth map within the limits", 2, 1000, 2500, CLOUD_COLOUR_DEPTH},
      {"height", 4, 0, ofCloudStyle::kMaxLimitMm, CLOUD_COLOUR_HEIGHT},
      {"one colour", 4, 0, ofCloudStyle::kMaxLimitMm, CLOUD_COLOUR_SINGLE},
  };
  const ofPixels16& depth = sensor()->getDepthRawPixels();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ofCloudStyle style;
    style.step = c.step;
    style.nearMm = c.nearMm;
    style.farMm = c.farMm;
    style.colours = c.colours;
    ofPointCloud cloud;
    cloud.build(depth, sensor()->getImagePixels(), *sensor(), ofPixels(), style);
    // The samples expected: the grid's pixels with a reading inside the limits.
    std::size_t expected = 0;
    uint16_t lo = 0xFFFF, hi = 0;
    for (int y = 0; y < scene::kHeight; y += c.step) {
      for (int x = 0; x < scene::kWidth; x += c.step) {
        const uint16_t d = depth.colorAt(x, y).r;
        if (d == 0 || d < c.nearMm || d > c.farMm) continue;
        ++expected;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
    }
    ASSERT_EQ(cloud.mesh().getNumVertices(), expected);
    ASSERT_EQ(cloud.mesh().getNumColors(), expected);
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(cloud.nearestMm(), lo);
    EXPECT_EQ(cloud.farthestMm(), hi);
    if (c.step == 1) {
      EXPECT_EQ(expected, std::size_t(scene::kWidth) * scene::kHeight - scene::kShadowColumns * scene::kHeight);
    }
    bool box = false, wall = false;
    for (std::size_t i = 0; i < expected; ++i) {
      const ofVector3& p = cloud.projective()[i];
      ASSERT_EQ(int(p.x) % c.step, 0);
      ASSERT_EQ(int(p.y) % c.step, 0);
      box = box || scene::isBox(frame, int(p.x), int(p.y));
      wall = wall || p.z == scene::kWallDepth;
      const ofRgbaFloat& got = cloud.mesh().getColors()[i];
      ofRgbaFloat want;
      switch (c.colours) {
        case CLOUD_COLOUR_DEPTH: want = ofDepthMapColour(p.z, lo, hi); break;
        case CLOUD_COLOUR_HEIGHT: want = ofHeightMapColour(cloud.mesh().getVertices()[i].y); break;
        case CLOUD_COLOUR_SINGLE: want = ofCloudStyle::kSingleColour; break;
        default: want = expectedColor(scene::colorAt(frame, int(p.x), int(p.y))); break;
      }
      ASSERT_TRUE(got == want) << "point " << i << " at (" << p.x << ", " << p.y << ")";
    }
    EXPECT_EQ(box, c.nearMm < scene::kBoxDepth);
    EXPECT_EQ(wall, c.farMm >= scene::kWallDepth);
  }
}

// Window pixel (column, row from the top) where GL puts a point, through the matrices GL holds.
struct ScreenPoint {
  double x, y;
  bool inFront;
};
ScreenPoint project(const ofVector3& v, const ofMat44& modelView, const ofMat44& projection) {
  const double in[4] = {v.x, v.y, v.z, 1};
  double eye[4] = {0, 0, 0, 0}, clip[4] = {0, 0, 0, 0};
  // Row vectors: v * M, with the matrices as GL stores them.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) eye[j] += in[i] * modelView.data()[i * 4 + j];
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) clip[j] += eye[i] * projection.data()[i * 4 + j];
  if (clip[3] <= 0) return {0, 0, false};
  return {(clip[0] / clip[3] + 1) / 2 * gltest::kWidth, (1 - clip[1] / clip[3]) / 2 * gltest::kHeight, true};
}

TEST_F(PointCloudGl, PointsLandWhereTheCameraPutsThemInThePicturesColours) {
  const int frame = nextFrame();
  ASSERT_GE(frame, 1);
  ofPointCloud cloud;
  cloud.build(sensor()->getDepthRawPixels(), sensor()->getImagePixels(), *sensor());

  // The cloud is mirrored along z: the wall (3 m) lies at z = -3000. A camera 700 mm in front of it
  // sees its middle with about 20 pixels between neighbouring samples; the box (1.5 m) is behind it.
  glEnable(GL_POINT_SMOOTH);
  ofCamera cam;
  cam.setNodePosition(0, 0, -2300);
  cam.setFarPlane(20000);
  cam.beginCamera(ofCurrentViewport());
  const ofMat44 modelView = gltest::readModelView();
  const ofMat44 projection = gltest::readProjection();
  drawWithGl(cloud);
  GLfloat pointSize = 0;
  glGetFloatv(GL_POINT_SIZE, &pointSize);
  cam.endCamera();
  glDisable(GL_POINT_SMOOTH);
  EXPECT_EQ(pointSize, 4);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

  const std::vector<Rgb> shot = gltest::readBlock(0, 0, gltest::kWidth, gltest::kHeight);
  int checked = 0, gapsChecked = 0;
  for (std::size_t i = 0; i < cloud.mesh().getNumVertices(); ++i) {
    const ofVector3& p = cloud.projective()[i];
    const int x = int(p.x), y = int(p.y);
    if (scene::depthAt(frame, x, y) != scene::kWallDepth || scene::isFloor(x, y)) continue;
    ofVector3 v = cloud.mesh().getVertices()[i];
    v.z = -v.z;
    const ScreenPoint s = project(v, modelView, projection);
    if (!s.inFront || s.x < 4 || s.y < 4 || s.x > gltest::kWidth - 14 || s.y > gltest::kHeight - 4) continue;
    const int px = int(std::floor(s.x)), py = int(std::floor(s.y));
    const scene::Rgb c = scene::colorAt(frame, x, y);
    const Rgb want{c.r, c.g, c.b};
    ASSERT_EQ(shot[std::size_t(py) * gltest::kWidth + px], want)
        << "sample (" << x << ", " << y << ") at window pixel (" << px << ", " << py << ")";
    ++checked;
    // Halfway to the next sample to the right (about 10 pixels) nothing is drawn: points are small.
    const Rgb gap = shot[std::size_t(py) * gltest::kWidth + px + 9];
    if (gap == Rgb{0, 0, 0}) ++gapsChecked;
  }
  EXPECT_GT(checked, 1000);
  EXPECT_EQ(gapsChecked, checked);
}

// Each point is a disc 4 pixels across in one colour. Looked at an isolated point at a time (about
// 20 pixels from its neighbours), round sprites and GL's point smoothing (Mesa's, without blending)
// both light 11 to 14 pixels in a 4 x 4 box, the corners depending on where the point falls inside
// its pixel, and on average the same number.
struct Footprint {
  int lit = 0;                // pixels not black around the point
  int width = 0, height = 0;  // of their bounding box
  bool oneColour = true;      // every lit pixel the same colour
};

Footprint footprintAround(const std::vector<Rgb>& shot, int cx, int cy) {
  Footprint f;
  int x0 = cx + 8, x1 = cx - 8, y0 = cy + 8, y1 = cy - 8;
  Rgb first{0, 0, 0};
  for (int y = cy - 6; y <= cy + 6; ++y) {
    for (int x = cx - 6; x <= cx + 6; ++x) {
      const Rgb p = shot[std::size_t(y) * gltest::kWidth + x];
      if (p == Rgb{0, 0, 0}) continue;
      if (f.lit == 0) first = p;
      if (!(p == first)) f.oneColour = false;
      ++f.lit;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  if (f.lit == 0) return f;
  f.width = x1 - x0 + 1;
  f.height = y1 - y0 + 1;
  return f;
}

TEST_F(PointCloudGl, PointsAreRoundAndFourPixelsAcrossWithSpritesAsWithSmoothing) {
  const int frame = nextFrame();
  ASSERT_GE(frame, 1);
  struct Case {
    const char* name;
    bool sprites;
  };
  double meanLit[2] = {0, 0};
  for (const Case c : {Case{"round sprites", true}, Case{"GL point smoothing", false}}) {
    int litTotal = 0;  // over all checked points
    SCOPED_TRACE(c.name);
    gltest::resetFrame();
    ofPointCloud cloud;
    cloud.build(sensor()->getDepthRawPixels(), sensor()->getImagePixels(), *sensor());
    if (!c.sprites) glEnable(GL_POINT_SMOOTH);
    ofCamera cam;
    cam.setNodePosition(0, 0, -2300);
    cam.setFarPlane(20000);
    cam.beginCamera(ofCurrentViewport());
    const ofMat44 modelView = gltest::readModelView();
    const ofMat44 projection = gltest::readProjection();
    drawWithGl(cloud, c.sprites);
    cam.endCamera();
    glDisable(GL_POINT_SMOOTH);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE));

    const std::vector<Rgb> shot = gltest::readBlock(0, 0, gltest::kWidth, gltest::kHeight);
    int checked = 0;
    for (std::size_t i = 0; i < cloud.mesh().getNumVertices(); ++i) {
      const ofVector3& p = cloud.projective()[i];
      const int x = int(p.x), y = int(p.y);
      if (scene::depthAt(frame, x, y) != scene::kWallDepth || scene::isFloor(x, y)) continue;
      ofVector3 v = cloud.mesh().getVertices()[i];
      v.z = -v.z;
      const ScreenPoint s = project(v, modelView, projection);
      if (!s.inFront || s.x < 10 || s.y < 10 || s.x > gltest::kWidth - 10 || s.y > gltest::kHeight - 10) continue;
      const Footprint f = footprintAround(shot, int(std::floor(s.x)), int(std::floor(s.y)));
      ASSERT_EQ(f.width, 4) << "sample (" << x << ", " << y << ")";
      ASSERT_EQ(f.height, 4) << "sample (" << x << ", " << y << ")";
      ASSERT_TRUE(f.oneColour) << "sample (" << x << ", " << y << ")";
      ASSERT_GE(f.lit, 11) << "sample (" << x << ", " << y << ")";
      ASSERT_LE(f.lit, 14) << "sample (" << x << ", " << y << ")";
      litTotal += f.lit;
      ++checked;
    }
    EXPECT_GT(checked, 1000);
    // On average the two cover the same area to within a pixel.
    ASSERT_GT(checked, 0);
    meanLit[c.sprites ? 0 : 1] = double(litTotal) / checked;
  }
  EXPECT_NEAR(meanLit[0], meanLit[1], 0.25)
      << "pixels per point: sprites " << meanLit[0] << ", smoothing " << meanLit[1];
}

// The window as the runtime sees it: settled (frames drawn at its size) or just resized.
void settleWindow(bool settled) {
  ofGlutState().frameCount = settled ? kFramesToSettle : 0;
  ofGlutState().framesSinceResize = settled ? kFramesToSettle : 0;
}

// A scene around the wall: a grid that cuts through it, in front of it on one side and behind it on
// the other, seen from 700 mm in front of the wall.
class StampedCloudGl : public PointCloudGl {
 protected:
  void SetUp() override {
    PointCloudGl::SetUp();
    if (!ofCloudSplat::suits()) GTEST_SKIP() << "GL here is not software: the viewer draws sprites";
    ASSERT_GE(nextFrame(), 1);
    cloud.build(sensor()->getDepthRawPixels(), sensor()->getImagePixels(), *sensor());
    cam.setNodePosition(0, 0, -2300);
    cam.setFarPlane(20000);
    settleWindow(true);
  }
  void TearDown() override { settleWindow(true); }

  // One frame as the viewer draws it: the grid unless `points` keeps it, then the cloud (or
  // `mesh`, or no points at all); the picture read back.
  std::vector<Rgb> frame(ofPointRenderer& points, bool grid = true, bool withPoints = true,
                         const ofMesh* mesh = nullptr) {
    gltest::resetFrame();
    const ofRectangle viewport = ofCurrentViewport();
    const bool kept = points.beginFrame(ofSceneView(cam, viewport, 0, gltest::kWidth, gltest::kHeight)) ==
                      ofPointRenderer::UNDER_KEPT;
    glEnable(GL_DEPTH_TEST);
    cam.beginCamera(viewport);
    if (grid && !kept) {
      ofPushTransform();
      ofTranslateBy(0, 0, -3000);  // the wall's plane, mirrored as the cloud is
      ofRotateAbout(60, 0, 1, 0);
      ofDrawGridLines(1500, 10, false);
      ofPopTransform();
    }
    points.draw(withPoints ? (mesh != nullptr ? *mesh : cloud.mesh()) : ofMesh(), ofPointCloud::kPointSize);
    cam.endCamera();
    glDisable(GL_DEPTH_TEST);
    return gltest::readBlock(0, 0, gltest::kWidth, gltest::kHeight);
  }
  std::vector<Rgb> spritesFrame(bool grid = true, bool withPoints = true, const ofMesh* mesh = nullptr) {
    ofPointRenderer sprites;
    sprites.setup(true, false);
    return frame(sprites, grid, withPoints, mesh);
  }

  ofPointCloud cloud;
  ofCamera cam;
};

int differingPixels(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += !(a[i] == b[i]);
  return n + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

// On software GL the viewer stamps the points on the CPU over what GL drew before them (read back,
// colour and depth) and copies the result to the window. Around a grid that cuts through the wall
// that shows what GL's sprites show: the same points, hiding and hidden by the same grid lines.
TEST_F(StampedCloudGl, StampingShowsWhatTheSpritesShowAroundAGridThroughTheCloud) {
  ofPointRenderer stamped;
  stamped.setup(true, true);
  ASSERT_TRUE(stamped.stamps());
  const std::vector<Rgb> sprites = spritesFrame();
  const std::vector<Rgb> splatted = frame(stamped);
  const std::vector<Rgb> gridAlone = spritesFrame(true, false);
  const std::vector<Rgb> pointsAlone = spritesFrame(false, true);
  const Rgb white{255, 255, 255}, black{0, 0, 0};
  int gridOverPoints = 0, pointsOverGrid = 0, pointPixels = 0;
  for (std::size_t i = 0; i < sprites.size(); ++i) {
    const bool point = !(pointsAlone[i] == black), line = gridAlone[i] == white;
    pointPixels += point;
    gridOverPoints += point && line && sprites[i] == white;
    pointsOverGrid += point && line && sprites[i] == pointsAlone[i];
  }
  // The fixture does what it says: the grid passes in front of some points and behind others.
  EXPECT_GT(gridOverPoints, 100);
  EXPECT_GT(pointsOverGrid, 100);
  EXPECT_GT(pointPixels, 10000);
  // Rounding of a position or a depth may move a pixel here and there, no more.
  const int differing = differingPixels(sprites, splatted);
  EXPECT_LT(differing, pointPixels / 200) << differing << " of " << sprites.size() << " pixels differ";
  // The background read is kept: a frame of the same view draws nothing under the points and still
  // shows the same picture; the kept copy no longer holds the earlier frame's points, so with none
  // this time it shows the grid alone.
  EXPECT_TRUE(frame(stamped) == splatted);
  gltest::resetFrame();
  EXPECT_TRUE(frame(stamped, true, false) == gridAlone);
  EXPECT_TRUE(stamped.stamps());
}

// Each frame's points come out of the kept background again, depth and all: where the wall's
// points covered grid lines behind them, the points of a later frame that lie behind those lines
// are hidden by them, as GL's sprites are.
TEST_F(StampedCloudGl, TheKeptBackgroundComesBackWithItsDepthUnderEachFramesPoints) {
  ofMesh farther = cloud.mesh();
  for (ofVector3& v : farther.getVertices()) v *= 1.3f;  // the wall from 3 m to 3.9 m away
  ofPointRenderer stamped;
  stamped.setup(true, true);
  const std::vector<Rgb> gridAlone = spritesFrame(true, false);
  const std::vector<Rgb> nearPoints = spritesFrame(true, true);
  const std::vector<Rgb> fartherAlone = spritesFrame(false, true, &farther);
  const std::vector<Rgb> sprites = spritesFrame(true, true, &farther);
  frame(stamped);  // keeps the background, the wall's points over it
  ASSERT_EQ(stamped.beginFrame(ofSceneView(cam, ofCurrentViewport(), 0, gltest::kWidth, gltest::kHeight)),
            ofPointRenderer::UNDER_KEPT);
  const std::vector<Rgb> splatted = frame(stamped, true, true, &farther);
  const Rgb white{255, 255, 255}, black{0, 0, 0};
  int uncovered = 0, pointPixels = 0;
  for (std::size_t i = 0; i < sprites.size(); ++i) {
    pointPixels += !(fartherAlone[i] == black);
    // A line the first frame's points hid that now hides the farther points.
    uncovered +=
        gridAlone[i] == white && !(nearPoints[i] == white) && !(fartherAlone[i] == black) && sprites[i] == white;
  }
  EXPECT_GT(uncovered, 100) << "the fixture: lines behind the wall, in front of the farther points";
  const int differing = differingPixels(sprites, splatted);
  EXPECT_LT(differing, pointPixels / 200) << differing << " of " << sprites.size() << " pixels differ";
}

// The first frames after the window opens or changes size are drawn by GL alone (the driver may
// still draw into buffers of the old size): nothing is stamped or kept, whatever was kept before.
TEST_F(StampedCloudGl, AWindowJustResizedIsDrawnByGlAlone) {
  ofPointRenderer stamped;
  stamped.setup(true, true);
  const std::vector<Rgb> sprites = spritesFrame();
  frame(stamped);  // keeps the background
  settleWindow(false);
  EXPECT_FALSE(stamped.beginFrame(ofSceneView(cam, ofCurrentViewport(), 0, gltest::kWidth, gltest::kHeight)));
  EXPECT_TRUE(frame(stamped) == sprites) << "GL's sprites, pixel for pixel";
  EXPECT_TRUE(stamped.stamps());
  settleWindow(true);
  EXPECT_TRUE(stamped.beginFrame(ofSceneView(cam, ofCurrentViewport(), 0, gltest::kWidth, gltest::kHeight)));
}

// Each refusal (a depth buffer the copy cannot match, a refused read, a refused blit) says so in
// one verbose line and hands the points to GL for good: that frame and every later one show GL's
// sprites picture. A frame that relied on the kept background lacks it, and asks for another at once.
struct RefusalCase {
  const char* name;
  ofSplatRefusal refusal;
  const char* line;  // the start of the verbose line
  bool whenKept;     // can happen at a frame that starts from the kept background (which reads nothing)
};
// clang-format off
const RefusalCase kRefusals[] = {
    {"depth buffer layout", SPLAT_REFUSE_DEPTH_LAYOUT, "drawing the point cloud with GL: the window's depth buffer has", true},
    {"read refused",        SPLAT_REFUSE_READ,         "drawing the point cloud with GL: the window could not be read",   false},
    {"blit refused",        SPLAT_REFUSE_BLIT,         "drawing the point cloud with GL: the blit was refused",           true},
};
// clang-format on

int linesStartingWith(const std::vector<LoggedLine>& lines, const std::string& start) {
  int n = 0;
  for (const LoggedLine& l : lines) n += l.level == LOG_VERBOSE && l.message.rfind(start, 0) == 0;
  return n;
}

TEST_F(StampedCloudGl, EachRefusalFallsBackToGlsSpritesPicture) {
  const std::vector<Rgb> sprites = spritesFrame();
  const std::vector<Rgb> pointsAlone = spritesFrame(false, true);
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.name);
    // Refused at the first frame, which drew the grid itself.
    {
      ScopedLogCapture log;
      ofPointRenderer stamped;
      stamped.setup(true, true);
      stamped.forceRefusal(c.refusal);
      ofGlutState().redrawRequested = false;
      EXPECT_TRUE(frame(stamped) == sprites);
      EXPECT_FALSE(stamped.stamps());
      EXPECT_FALSE(ofGlutState().redrawRequested) << "the frame was whole";
      EXPECT_EQ(linesStartingWith(log.lines(), c.line), 1);
      EXPECT_EQ(linesStartingWith(log.lines(), "drawing the point cloud with GL"), 1);
      EXPECT_TRUE(frame(stamped) == sprites) << "the next frame";
      EXPECT_EQ(linesStartingWith(log.lines(), "drawing the point cloud with GL"), 1) << "said once";
    }
    if (!c.whenKept) continue;
    // Refused at a frame that relied on the kept background.
    {
      ScopedLogCapture log;
      ofPointRenderer stamped;
      stamped.setup(true, true);
      frame(stamped);
      ASSERT_EQ(stamped.beginFrame(ofSceneView(cam, ofCurrentViewport(), 0, gltest::kWidth, gltest::kHeight)),
                ofPointRenderer::UNDER_KEPT);
      stamped.forceRefusal(c.refusal);
      ofGlutState().redrawRequested = false;
      EXPECT_TRUE(frame(stamped) == pointsAlone) << "GL's points without the kept background";
      EXPECT_TRUE(ofGlutState().redrawRequested) << "another frame follows at once";
      EXPECT_FALSE(stamped.stamps());
      EXPECT_EQ(linesStartingWith(log.lines(), c.line), 1);
      EXPECT_TRUE(frame(stamped) == sprites) << "the frame that follows";
    }
  }
}

// The view the viewer stamps with comes from the camera, not from GL: it is what GL holds after
// the camera begins and the scene is tilted, with the cloud's mirror.
TEST_F(PointCloudGl, TheSceneViewIsWhatGlHoldsForThePoints) {
  ofCamera cam;
  cam.setNodePosition(120, -340, 1800);
  cam.setFarPlane(20000);
  const ofRectangle viewport = ofCurrentViewport();
  const ofPointView view = ofSceneView(cam, viewport, 20, gltest::kWidth, gltest::kHeight);
  cam.beginCamera(viewport);
  ofRotateAboutX(20);
  ofScaleBy(1, 1, -1);
  const ofMat44 gl = gltest::readModelView() * gltest::readProjection();
  int glViewport[4];
  gltest::readViewport(glViewport);
  cam.endCamera();
  const ofMat44 ours = view.pointTransform();
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(ours.data()[i], gl.data()[i], 1e-5 * (1 + std::fabs(gl.data()[i]))) << "element " << i;
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(view.viewport[i], glViewport[i]);
  EXPECT_EQ(view.windowWidth, gltest::kWidth);
}

// GL leaves the current colour undefined after drawing with a colour array (Mesa happens to keep
// it). Whatever it holds afterwards, drawing the cloud hands the style's draw colour back to GL, so
// the thumbnails drawn next are not tinted. Here GL's colour is set to something else behind the
// style's back before the draw, as a driver that kept the last point's colour would leave it.
TEST_F(PointCloudGl, DrawingLeavesTheDrawColourCurrent) {
  ASSERT_GE(nextFrame(), 1);
  ofPointCloud cloud;
  cloud.build(sensor()->getDepthRawPixels(), sensor()->getImagePixels(), *sensor());
  ASSERT_GT(cloud.mesh().getNumColors(), 0u);
  ofSetDrawColor(255, 255, 255);
  glColor4f(0.2f, 0.9f, 0.1f, 1.0f);
  ofCamera cam;
  cam.setFarPlane(20000);
  cam.beginCamera(ofCurrentViewport());
  drawWithGl(cloud);
  cam.endCamera();
  GLfloat current[4];
  glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_EQ(current[0], 1.0f);
  EXPECT_EQ(current[1], 1.0f);
  EXPECT_EQ(current[2], 1.0f);
  EXPECT_EQ(current[3], 1.0f);
  // What the thumbnails see: a rectangle drawn next has the draw colour.
  ofResetScreenView();
  glDisable(GL_DEPTH_TEST);
  ofActiveRenderer()->drawRect(10, 10, 0, 20, 20);
  EXPECT_EQ(gltest::readPixel(15, 15), (Rgb{255, 255, 255}));
}

// A frame as the viewer draws it with a background gradient: what the renderer says lies under
// the points drawn before them (gradient, grid) or after them (the grid, while the view moves).
std::vector<Rgb> viewerFrame(ofPointRenderer& points, ofCamera& cam, const ofMesh& cloud,
                             ofPointRenderer::Under* under = nullptr) {
  gltest::resetFrame();
  const ofRectangle viewport = ofCurrentViewport();
  const ofPointRenderer::Under u = points.beginFrame(ofSceneView(cam, viewport, 0, gltest::kWidth, gltest::kHeight));
  if (under != nullptr) *under = u;
  if (u == ofPointRenderer::UNDER_FIRST)
    ofDrawBackgroundGradient(ofRgbaByte(127, 127, 127, 255), ofRgbaByte(0, 0, 0, 255), 1);
  glEnable(GL_DEPTH_TEST);
  cam.beginCamera(viewport);
  auto grid = [] {
    ofPushTransform();
    ofTranslateBy(0, 0, -3000);  // the wall's plane, mirrored as the cloud is
    ofRotateAbout(60, 0, 1, 0);
    ofDrawGridLines(1500, 10, false);
    ofPopTransform();
  };
  if (u == ofPointRenderer::UNDER_FIRST) grid();
  points.draw(cloud, ofPointCloud::kPointSize);
  if (u == ofPointRenderer::UNDER_AFTER) {
    points.beginOverPoints();
    grid();
    points.endOverPoints();
  }
  cam.endCamera();
  glDisable(GL_DEPTH_TEST);
  return gltest::readBlock(0, 0, gltest::kWidth, gltest::kHeight);
}

// While the view moves, nothing is read back: the points go over a kept copy of the gradient and
// the grid is drawn after them. Frame after frame of a moving camera that is the picture the
// background read back every frame gives, pixel for pixel (the grid hides and is hidden by the
// same points, ties included); once the camera stays, the view is read back and kept again.
TEST_F(StampedCloudGl, AMovingViewUnreadIsTheViewReadBackEveryFrame) {
  ofPointRenderer unread, read;
  unread.setup(true, true, true);
  read.setup(true, true, false);
  const auto gradient = [] { ofDrawBackgroundGradient(ofRgbaByte(127, 127, 127, 255), ofRgbaByte(0, 0, 0, 255), 1); };
  unread.setGradient(gradient);
  read.setGradient(gradient);
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    cam.setNodePosition(60.0f * step, -40.0f * step, -2300.0f + 50.0f * step);
    ofPointRenderer::Under underUnread, underRead;
    const std::vector<Rgb> a = viewerFrame(unread, cam, cloud.mesh(), &underUnread);
    const std::vector<Rgb> b = viewerFrame(read, cam, cloud.mesh(), &underRead);
    EXPECT_EQ(underUnread, ofPointRenderer::UNDER_AFTER) << "the moving view was read back";
    EXPECT_EQ(underRead, ofPointRenderer::UNDER_FIRST);
    EXPECT_EQ(differingPixels(a, b), 0);
  }
  // The camera stays: the second frame of the view reads it back, the third keeps it.
  ofPointRenderer::Under under;
  const std::vector<Rgb> moved = viewerFrame(unread, cam, cloud.mesh(), &under);
  EXPECT_EQ(under, ofPointRenderer::UNDER_FIRST);
  EXPECT_TRUE(viewerFrame(unread, cam, cloud.mesh(), &under) == moved);
  EXPECT_EQ(under, ofPointRenderer::UNDER_KEPT);
  EXPECT_TRUE(unread.stamps());
  // A copy refused in a moving frame: GL draws the points from then on, and the frame, which
  // lacks the gradient under them, asks for another at once.
  {
    ScopedLogCapture log;
    ofPointRenderer refused;
    refused.setup(true, true, true);
    refused.setGradient(gradient);
    refused.forceRefusal(SPLAT_REFUSE_BLIT);
    ofGlutState().redrawRequested = false;
    viewerFrame(refused, cam, cloud.mesh(), &under);
    EXPECT_EQ(under, ofPointRenderer::UNDER_AFTER);
    EXPECT_FALSE(refused.stamps());
    EXPECT_TRUE(ofGlutState().redrawRequested);
    cam.setNodePosition(0, 0, -2300);
    ofPointRenderer sprites;
    sprites.setup(true, false);
    EXPECT_TRUE(viewerFrame(refused, cam, cloud.mesh(), &under) == viewerFrame(sprites, cam, cloud.mesh()))
        << "the frame that follows";
    EXPECT_EQ(under, ofPointRenderer::UNDER_FIRST);
  }
}

// The cloud made on the GPU from the depth frame (a vertex shader unprojects, limits and colours
// each sample) shows what the cloud built on the CPU shows drawn by GL: the same points, sizes,
// colours, steps and limits, with or without a picture.
class GpuCloudGl : public PointCloudGl {
 protected:
  void SetUp() override {
    PointCloudGl::SetUp();
    if (!ofGpuCloud::available()) GTEST_SKIP() << "no GL 3.0 here";
    std::string why;
    ASSERT_TRUE(gpu.setup(&why)) << why;
    ASSERT_GE(nextFrame(), 1);
    // The whole scene in view, the box in front of the wall.
    cam.setNodePosition(0, 0, 0);
    cam.setFarPlane(20000);
  }
  ofGpuCloud gpu;
  ofCamera cam;
};

struct LookCase {
  const char* name;
  int step;
  float size;
  ofCloudColourMode colours;
  int nearMm, farMm;  // farMm 0: no far limit
  bool picture;       // colours from the picture, else from the coloured depth
};
const LookCase kLooks[] = {
    {"the picture", 4, 4, CLOUD_COLOUR_PICTURE, 0, 0, true},
    {"every pixel", 1, 1, CLOUD_COLOUR_PICTURE, 0, 0, true},
    {"every 2nd, big points", 2, 9, CLOUD_COLOUR_PICTURE, 0, 0, true},
    {"every 8th", 8, 4, CLOUD_COLOUR_PICTURE, 0, 0, true},
    {"the coloured depth", 4, 4, CLOUD_COLOUR_PICTURE, 0, 0, false},
    {"depth map", 4, 4, CLOUD_COLOUR_DEPTH, 0, 0, true},
    {"height map", 4, 4, CLOUD_COLOUR_HEIGHT, 0, 0, true},
    {"one colour", 4, 6, CLOUD_COLOUR_SINGLE, 0, 0, true},
    {"near limit hides the box", 4, 4, CLOUD_COLOUR_PICTURE, scene::kBoxDepth + 1, 0, true},
    {"far limit hides the wall", 4, 4, CLOUD_COLOUR_DEPTH, 0, scene::kWallDepth - 1, true},
};

TEST_F(GpuCloudGl, ShowsWhatTheCpusCloudShows) {
  const ofPixels16& depth = sensor()->getDepthRawPixels();
  const ofPixels& picture = sensor()->getImagePixels();
  const ofPixels& depthColours = sensor()->getDepthPixels();
  const ofPixels none;
  const ofDepthUnprojection u = ofSensorUnprojection(*sensor(), depth.getWidth(), depth.getHeight());
  ofPointRenderer points;
  points.setup(true, false);
  for (const LookCase& c : kLooks) {
    SCOPED_TRACE(c.name);
    ofCloudStyle style;
    style.step = c.step;
    style.pointSize = c.size;
    style.colours = c.colours;
    style.nearMm = c.nearMm;
    if (c.farMm > 0) style.farMm = c.farMm;
    ofPointCloud cloud;
    cloud.build(depth, c.picture ? picture : none, *sensor(), depthColours, style);
    auto drawn = [&](const std::function<void()>& draw) {
      gltest::resetFrame();
      glEnable(GL_DEPTH_TEST);
      cam.beginCamera(ofCurrentViewport());
      points.beginFrame(ofPointView());
      draw();
      cam.endCamera();
      return gltest::readBlock(0, 0, gltest::kWidth, gltest::kHeight);
    };
    const std::vector<Rgb> cpu = drawn([&] { points.draw(cloud.mesh(), style.pointSize); });
    ofPointCloud measured;
    measured.measure(depth, c.picture ? picture : none, style);
    EXPECT_EQ(measured.nearestMm(), cloud.nearestMm());
    EXPECT_EQ(measured.farthestMm(), cloud.farthestMm());
    ofGpuCloudLook look;
    look.step = style.step;
    look.colours = static_cast<int>(style.colours);
    look.nearMm = style.nearMm;
    look.farMm = style.hasFarLimit() ? style.farMm : 0;
    look.mapNearMm = measured.nearestMm();
    look.mapFarMm = measured.farthestMm();
    look.heightLowMm = ofCloudStyle::kFloorY - ofCloudStyle::kHeightBelowMm;
    look.heightRangeMm = ofCloudStyle::kHeightRangeMm;
    look.single = ofCloudStyle::kSingleColour;
    gpu.upload(depth, c.picture ? picture : depthColours, c.picture);
    const std::vector<Rgb> onGpu = drawn([&] { points.drawOnGpu(gpu, look, u, style.pointSize); });
    const Rgb black{0, 0, 0};
    const int lit =
        static_cast<int>(std::count_if(cpu.begin(), cpu.end(), [&](const Rgb& p) { return !(p == black); }));
    EXPECT_GT(lit, 2000) << "the fixture shows points";
    // A position's rounding may move a pixel here and there, no more.
    EXPECT_LE(differingPixels(cpu, onGpu), lit / 200) << "of " << lit << " lit";
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  }
}

}  // namespace
