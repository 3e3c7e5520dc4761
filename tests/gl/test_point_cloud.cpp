// The viewer's point cloud in a real window: built from a recording of the synthetic scene played
// through the sensor class, its points land on the pixels the camera's matrices predict, in the
// colours of the recorded picture; its contents follow the sampling grid; drawing leaves the state
// the rest of the frame relies on.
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
#include "ofCloudSplat.h"
#include "ofGraphics.h"
#include "ofInfoLine.h"
#include "ofPointCloud.h"
#include "ofRectangle.h"
#include "ofSyntheticScene.h"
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
    {"smaller colour picture", 640, 480, 320, 240, [](int, int) { return uint16_t(2000); }, 80 * 60, 316, 236},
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
    cloud.draw();
    cam.endCamera();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    if (c.points == 0) {
      EXPECT_EQ(gltest::countLit(0, 0, gltest::kWidth, gltest::kHeight), 0);
    }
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
  cloud.draw();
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
  cloud.draw();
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
    cloud.setRoundSprites(c.sprites);
    cloud.build(sensor()->getDepthRawPixels(), sensor()->getImagePixels(), *sensor());
    if (!c.sprites) glEnable(GL_POINT_SMOOTH);
    ofCamera cam;
    cam.setNodePosition(0, 0, -2300);
    cam.setFarPlane(20000);
    cam.beginCamera(ofCurrentViewport());
    const ofMat44 modelView = gltest::readModelView();
    const ofMat44 projection = gltest::readProjection();
    cloud.draw();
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

// On software GL the viewer stamps the points on the CPU over what GL drew before them (read back,
// colour and depth) and copies the result to the window. Around a grid that cuts through the wall,
// in front of it on one side and behind it on the other, that shows what GL's sprites show: the
// same points, hiding and hidden by the same grid lines.
TEST_F(PointCloudGl, TheSplatShowsWhatTheSpritesShowAroundAGridThroughTheCloud) {
  if (!ofCloudSplat::suits()) GTEST_SKIP() << "GL here is not software: the viewer draws sprites";
  ASSERT_GE(nextFrame(), 1);
  ofPointCloud cloud;
  cloud.build(sensor()->getDepthRawPixels(), sensor()->getImagePixels(), *sensor());
  ofCamera cam;
  cam.setNodePosition(0, 0, -2300);
  cam.setFarPlane(20000);
  auto grid = [] {
    ofPushTransform();
    ofTranslateBy(0, 0, -3000);  // the wall's plane, mirrored as the cloud is
    ofRotateAbout(60, 0, 1, 0);
    ofDrawGridLines(1500, 10, false);
    ofPopTransform();
  };
  enum Draw { GRID = 1, SPRITES = 2, SPLAT = 4 };
  ofCloudSplat splat;
  auto shot = [&](int what) {
    gltest::resetFrame();
    glEnable(GL_DEPTH_TEST);
    cam.beginCamera(ofCurrentViewport());
    if (what & GRID) grid();
    if (what & SPRITES) cloud.draw();
    if (what & SPLAT) {
      float mvp[16];
      int viewport[4];
      ofCaptureCloudTransform(mvp, viewport);
      EXPECT_TRUE(splat.keepBackground(ofCloudSplatView::current(gltest::kWidth, gltest::kHeight)));
      EXPECT_TRUE(splat.drawCloud(cloud.mesh().getVertices(), cloud.mesh().getColors(), mvp, viewport));
    }
    cam.endCamera();
    glDisable(GL_DEPTH_TEST);
    return gltest::readBlock(0, 0, gltest::kWidth, gltest::kHeight);
  };
  const std::vector<Rgb> sprites = shot(GRID | SPRITES);
  const std::vector<Rgb> splatted = shot(GRID | SPLAT);
  const std::vector<Rgb> gridAlone = shot(GRID);
  const std::vector<Rgb> pointsAlone = shot(SPRITES);
  const Rgb white{255, 255, 255}, black{0, 0, 0};
  int differing = 0, gridOverPoints = 0, pointsOverGrid = 0, pointPixels = 0;
  for (std::size_t i = 0; i < sprites.size(); ++i) {
    differing += !(sprites[i] == splatted[i]);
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
  EXPECT_LT(differing, pointPixels / 200) << differing << " of " << sprites.size() << " pixels differ";
  // The first read at a window size serves its frame only (the window's buffers may lag behind a
  // resize); the next read of that size is kept. A frame of the same view then starts from it,
  // and it no longer holds the earlier frame's points: with none this time, it shows the grid alone.
  const auto currentView = [&] {
    cam.beginCamera(ofCurrentViewport());
    const ofCloudSplatView v = ofCloudSplatView::current(gltest::kWidth, gltest::kHeight);
    cam.endCamera();
    return v;
  };
  EXPECT_FALSE(splat.hasBackground(currentView()));
  EXPECT_TRUE(shot(GRID | SPLAT) == splatted);
  EXPECT_TRUE(splat.hasBackground(currentView()));
  gltest::resetFrame();
  cam.beginCamera(ofCurrentViewport());
  float mvp[16];
  int viewport[4];
  ofCaptureCloudTransform(mvp, viewport);
  EXPECT_TRUE(splat.drawCloud({}, {}, mvp, viewport));
  cam.endCamera();
  EXPECT_TRUE(gltest::readBlock(0, 0, gltest::kWidth, gltest::kHeight) == gridAlone);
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
  cloud.draw();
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

}  // namespace
