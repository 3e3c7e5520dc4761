// Orbit camera driven the way the program drives it: mouse and key dispatches, then an update
// dispatch per frame, with the application clock on a controllable counter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ofEasyCam.h"
#include "ofEvents.h"
#include "ofGraphics.h"
#include "ofMathHelpers.h"
#include "ofPointView.h"
#include "ofUtils.h"

namespace {

uint64_t fakeMillis = 0;
uint64_t fakeCounter() { return fakeMillis; }

::testing::AssertionResult vecNear(const ofVector3& a, const ofVector3& b, float tol) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

// World units a pan moves the camera per pixel dragged with a point `depth` units ahead under the
// pointer, on a 768-pixel-high viewport with the 60 degree field of view: the point stays under it.
float panPerPixel(float depth) { return 2.0f * depth * std::tan(degToRad(30.0f)) / 768.0f; }

// Signed turn about y in degrees of an orientation that only turns about y.
float yawDegrees(const ofQuat& q) { return radToDeg(2.0f * std::atan2(q.y, q.w)); }

class OrbitCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    ofActiveRenderer().reset();  // no GL here: the camera's view calls go nowhere
    fakeMillis = 1000000;
    ofSetMillisCounter(fakeCounter);
    ofRestartClock();
    advance(5000);
    cam = std::make_unique<ofEasyCam>();
  }
  void TearDown() override {
    cam.reset();
    for (int b = 0; b < 6; ++b)
      if (ofIsMouseButtonDown(b)) ofDispatchMouseReleased(0, 0, b);
    if (ofIsKeyDown('m')) ofDispatchKeyReleased('m');
    if (ofIsKeyDown('M')) ofDispatchKeyReleased('M');
    ofSetMouseModifiers(0);
    ofSetMillisCounter(nullptr);
    ofRestartClock();
  }

  void advance(uint64_t ms) { fakeMillis += ms; }
  void frame() { ofDispatchUpdate(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // One frame drawn through the camera, as the viewer's draw does.
  void drawFrame(const ofRectangle& vp) {
    cam->beginCamera(vp);
    cam->endCamera();
  }
  void press(int x, int y, int button) {
    ofDispatchMousePressed(x, y, button);
    frame();
  }
  void dragTo(int x, int y, int button) {
    ofDispatchMouseDragged(x, y, button);
    frame();
  }
  void release(int x, int y, int button) {
    ofDispatchMouseReleased(x, y, button);
    frame();
  }
  // The viewer's set-up: distance 2000, far plane 20000, one frame drawn on a 1024 x 768 window.
  void viewerSetup() {
    cam->setOrbitDistance(2000);
    cam->setFarPlane(20000);
    drawFrame(kWindow);
  }

  // Where the camera, as it is now, draws a world point in a viewport: window pixels, y down, as
  // the mouse reports them; in front of the camera or not.
  struct OnScreen {
    float x, y;
    bool inFront;
    bool insideView;
  };
  OnScreen onScreen(const ofVector3& p, const ofRectangle& vp) const {
    const ofMat44 m = cam->modelViewProjection(vp);
    const int v[4] = {static_cast<int>(vp.x), static_cast<int>(vp.y), static_cast<int>(vp.width),
                      static_cast<int>(vp.height)};
    const ofWindowPoint w = ofProjectToWindow(m.data(), v, p);
    return {w.x, vp.height - w.y, w.inFront(), w.insideView()};
  }

  const ofRectangle kWindow{0, 0, 1024, 768};
  std::unique_ptr<ofEasyCam> cam;
};

TEST_F(OrbitCamera, ListensFromConstructionToDestruction) {
  const size_t withOne = ofGetEventHub().onUpdate.size();
  EXPECT_TRUE(cam->isListening());
  {
    ofEasyCam another;
    EXPECT_EQ(ofGetEventHub().onUpdate.size(), withOne + 1);
  }
  EXPECT_EQ(ofGetEventHub().onUpdate.size(), withOne);
  cam.reset();
  EXPECT_EQ(ofGetEventHub().onUpdate.size(), withOne - 1);
  frame();  // a frame after destruction reaches nobody
}

TEST_F(OrbitCamera, FreshCameraDefaults) {
  EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 0));
  EXPECT_EQ(cam->target().nodePosition(), ofVector3(0, 0, 0));
  EXPECT_EQ(cam->getRememberedDistance(), 0.0f);
  EXPECT_EQ(cam->orbitDistance(), 0.0f);
  EXPECT_FALSE(cam->isCoasting() || cam->isPanning() || cam->isRotating() || cam->isDragging());
  EXPECT_EQ(cam->getLastViewport().width, 0.0f);
  EXPECT_EQ(cam->getFieldOfView(), 60.0f);
}

TEST_F(OrbitCamera, SetOrbitDistancePlacesOnZ) {
  cam->setOrbitDistance(2000);
  EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 2000));
  EXPECT_EQ(cam->axisZ(), ofVector3(0, 0, 1));
  EXPECT_EQ(cam->orbitDistance(), 2000.0f);
  EXPECT_EQ(cam->getRememberedDistance(), 2000.0f);
}

TEST_F(OrbitCamera, BadDistancesChangeNothing) {
  cam->setOrbitDistance(2000);
  // An infinite distance could never be drawn or reset from: it is refused like the others.
  for (float d : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(d);
    cam->setOrbitDistance(d);
    cam->placeAtDistance(d, false);
    EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 2000));
    EXPECT_EQ(cam->getRememberedDistance(), 2000.0f);
  }
}

TEST_F(OrbitCamera, PlaceWithoutRememberingThenReset) {
  cam->setOrbitDistance(2000);
  cam->placeAtDistance(500, false);
  EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 500));
  EXPECT_EQ(cam->getRememberedDistance(), 2000.0f);
  cam->resetView();
  EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 2000));
}

TEST_F(OrbitCamera, WithoutADistanceTheFirstFramePlacesAtTheImagePlane) {
  frame();  // no viewport yet: image-plane distance 0, nothing placed
  EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 0));
  drawFrame(kWindow);
  frame();
  EXPECT_NEAR(cam->nodePosition().z, 665.108f, 1e-3f);
  EXPECT_NEAR(cam->getRememberedDistance(), 665.108f, 1e-3f);
  cam->placeAtDistance(100, false);
  frame();  // placed once: later frames leave the distance alone
  EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 100));
}

TEST_F(OrbitCamera, DegreesPerPixelFromTheShorterSide) {
  viewerSetup();
  frame();
  EXPECT_EQ(cam->getDegreesPerPixel(), 0.234375f);
  drawFrame(ofRectangle(0, 0, 300, 900));
  frame();
  EXPECT_EQ(cam->getDegreesPerPixel(), 0.6f);
}

// A drag of 10 pixels from the centre of the 1024 x 768 window orbits by 2.34375 degrees about the
// camera's own axis across the drag, keeping the distance and facing the target.
struct CentreDragCase {
  const char* name;
  int dx, dy;
  ofVector3 spin;
  ofVector3 position;  // worked from the angle a = 2.34375 degrees at distance 2000
};
const float kA = 2.34375f * 3.14159265f / 180.0f;
const CentreDragCase kCentreDrags[] = {
    {"right 10 turns about y", 10, 0, {0, -2.34375f, 0}, {-2000 * std::sin(kA), 0, 2000 * std::cos(kA)}},
    {"left 10 turns the other way", -10, 0, {0, 2.34375f, 0}, {2000 * std::sin(kA), 0, 2000 * std::cos(kA)}},
    // Turning about x by a negative angle lifts +z toward +y.
    {"down 10 turns about x", 0, 10, {-2.34375f, 0, 0}, {0, 2000 * std::sin(kA), 2000 * std::cos(kA)}},
};

TEST_F(OrbitCamera, CentreDragOrbitsAboutTheCameraAxes) {
  for (const auto& c : kCentreDrags) {
    SCOPED_TRACE(c.name);
    cam->resetView();
    viewerSetup();
    advance(1000);
    press(512, 384, 0);
    EXPECT_TRUE(cam->isRotating());
    EXPECT_TRUE(cam->isDragging());
    EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 2000));  // the press frame has no motion
    dragTo(512 + c.dx, 384 + c.dy, 0);
    EXPECT_FLOAT_EQ(cam->currentSpin().x, c.spin.x);
    EXPECT_FLOAT_EQ(cam->currentSpin().y, c.spin.y);
    EXPECT_EQ(cam->currentSpin().z, 0.0f);
    EXPECT_TRUE(vecNear(cam->nodePosition(), c.position, 1e-2f));
    EXPECT_NEAR(cam->orbitDistance(), 2000.0f, 1e-2f);
    // Still facing the target: -z points from the camera to the origin.
    EXPECT_TRUE(vecNear(cam->axisZ(), cam->nodePosition() / 2000.0f, 1e-5f));
    dragTo(512 + c.dx, 384 + c.dy, 0);  // held still before the release: nothing coasts
    release(512 + c.dx, 384 + c.dy, 0);
    advance(1000);
  }
}

struct DollyCase {
  const char* name;
  int dy;
  float expectedZ;
};
const DollyCase kDolly[] = {
    {"up 100 moves toward the target", -100, 2000 - 2000.0f * 100 * 0.7f / 768},
    {"down 100 moves away", 100, 2000 + 2000.0f * 100 * 0.7f / 768},
};

TEST_F(OrbitCamera, RightDragDollies) {
  for (const auto& c : kDolly) {
    SCOPED_TRACE(c.name);
    cam->resetView();
    viewerSetup();
    press(512, 384, 2);
    EXPECT_TRUE(cam->isPanning());
    dragTo(512, 384 + c.dy, 2);
    EXPECT_NEAR(cam->nodePosition().z, c.expectedZ, 1e-2f);
    EXPECT_NEAR(cam->nodePosition().x, 0.0f, 1e-6f);
    EXPECT_NEAR(cam->nodePosition().y, 0.0f, 1e-6f);
    EXPECT_TRUE(cam->nodeOrientation().isIdentity());
    EXPECT_EQ(cam->target().nodePosition(), ofVector3(0, 0, 0));
    ofDispatchMouseReleased(512, 384 + c.dy, 2);
    frames(200);  // let the coasting end before the next case
    EXPECT_FALSE(cam->isPanning());
  }
  EXPECT_NEAR(2000.0f * 100 * 0.7f / 768, 182.3f, 0.05f);
}

// One right-drag frame, then the release: the coasting dolly works each step from the camera's
// distance at that moment (the drag's share of it, damped by 0.9 a frame), so it slows as the
// target comes near and the camera never reaches it: it stops 20 units (a hundredth of the
// remembered 2000) in front of it. End positions worked by hand from
// d(n+1) = d(n) * (1 + r * 0.9^n), r = dy * 0.7 / 768.
struct DollyFlickCase {
  const char* name;
  int dy;
  float dragZ;  // after the drag frame
  float endZ;   // where the coasting ends
};
const DollyFlickCase kDollyFlicks[] = {
    {"-100 px", -100, 1817.708f, 785.72f},
    {"-150 px", -150, 1726.562f, 483.53f},
    {"-1200 px would pass the target in the drag frame", -1200, 20.0f, 20.0f},
    {"+100 px moves away", 100, 2182.292f, 4872.6f},
};

TEST_F(OrbitCamera, DollyFlickCoastsWithoutReachingTheTarget) {
  for (const auto& c : kDollyFlicks) {
    SCOPED_TRACE(c.name);
    cam->resetView();
    viewerSetup();
    advance(1000);
    press(512, 600, 2);
    dragTo(512, 600 + c.dy, 2);
    EXPECT_NEAR(cam->nodePosition().z, c.dragZ, 0.01f);
    ofDispatchMouseReleased(512, 600 + c.dy, 2);
    int coasted = 0;
    float lastZ = cam->nodePosition().z;
    do {
      frame();
      ++coasted;
      ASSERT_GE(cam->nodePosition().z, 20.0f - 1e-3f) << "coasting frame " << coasted;
      // A flick toward the target only ever moves toward it.
      if (c.dy < 0) {
        ASSERT_LE(cam->nodePosition().z, lastZ) << "coasting frame " << coasted;
      }
      lastZ = cam->nodePosition().z;
    } while (cam->isPanning() && coasted < 1000);
    EXPECT_FALSE(cam->isCoasting());
    EXPECT_NEAR(cam->nodePosition().z, c.endZ, 0.1f);
    EXPECT_EQ(cam->nodePosition().x, 0.0f);
    EXPECT_EQ(cam->nodePosition().y, 0.0f);
    EXPECT_TRUE(cam->nodeOrientation().isIdentity());  // still looking at the target
    EXPECT_EQ(cam->target().nodePosition(), ofVector3(0, 0, 0));
    advance(1000);
  }
}

// Near the target, pan and dolly steps scale with at least a tenth of the remembered distance
// (200 units here), not with the distance itself (31 units).
struct NearMotionCase {
  const char* name;
  int button;
  int dx, dy;
  ofVector3 move;
};
const NearMotionCase kNearMotions[] = {
    {"dolly away 50 px", 2, 0, 50, {0, 0, 200.0f * 50 * 0.7f / 768}},
    {"pan 100 px", 1, 100, 0, {-100 * panPerPixel(200), 0, 0}},
};

TEST_F(OrbitCamera, NearTheTargetPanAndDollyKeepAUsableSpeed) {
  for (const auto& c : kNearMotions) {
    SCOPED_TRACE(c.name);
    cam->resetView();
    viewerSetup();
    cam->placeAtDistance(31, false);  // remembered distance stays 2000
    advance(1000);
    press(512, 384, c.button);
    dragTo(512 + c.dx, 384 + c.dy, c.button);
    EXPECT_TRUE(vecNear(cam->nodePosition(), ofVector3(0, 0, 31) + c.move, 1e-3f));
    dragTo(512 + c.dx, 384 + c.dy, c.button);  // held still: nothing coasts
    release(512 + c.dx, 384 + c.dy, c.button);
    advance(1000);
  }
  EXPECT_NEAR(200.0f * 50 * 0.7f / 768, 9.11f, 0.01f);  // instead of 1.41 at 31 units
}

struct PanCase {
  const char* name;
  bool holdPanKey;
  int button;
  int dx, dy;
  ofVector3 expectedMove;
};
const PanCase kPans[] = {
    {"pan key with the left button", true, 0, 100, 0, {-100 * panPerPixel(2000), 0, 0}},
    {"pan key, vertical", true, 0, 0, 100, {0, 100 * panPerPixel(2000), 0}},
    {"middle button", false, 1, 0, 100, {0, 100 * panPerPixel(2000), 0}},
};

TEST_F(OrbitCamera, PanMovesAlongTheCameraAxes) {
  for (const auto& c : kPans) {
    SCOPED_TRACE(c.name);
    cam->resetView();
    viewerSetup();
    if (c.holdPanKey) ofDispatchKeyPressed('m');
    press(512, 384, c.button);
    EXPECT_TRUE(cam->isPanning());
    EXPECT_FALSE(cam->isRotating());
    dragTo(512 + c.dx, 384 + c.dy, c.button);
    EXPECT_TRUE(vecNear(cam->nodePosition(), ofVector3(0, 0, 2000) + c.expectedMove, 1e-2f));
    EXPECT_TRUE(cam->nodeOrientation().isIdentity());
    EXPECT_EQ(cam->target().nodePosition(), ofVector3(0, 0, 0));  // the target stays
    ofDispatchMouseReleased(512 + c.dx, 384 + c.dy, c.button);
    if (c.holdPanKey) ofDispatchKeyReleased('m');
    frames(200);
  }
}

TEST_F(OrbitCamera, MotionFollowsTheCamerasTurnedAxes) {
  viewerSetup();
  press(512, 384, 0);
  dragTo(896, 384, 0);  // 384 px: a quarter turn about y, to the -x side of the target
  dragTo(896, 384, 0);  // held still before the release: nothing coasts
  release(896, 384, 0);
  ASSERT_TRUE(vecNear(cam->nodePosition(), {-2000, 0, 0}, 1e-2f));
  ASSERT_TRUE(vecNear(cam->axisX(), {0, 0, 1}, 1e-5f));

  // A vertical drag now turns about the camera's x axis, which is the world's z axis.
  advance(1000);
  press(512, 384, 0);
  dragTo(512, 394, 0);
  const float a = degToRad(2.34375f);
  EXPECT_TRUE(vecNear(cam->nodePosition(), {-2000 * std::cos(a), 2000 * std::sin(a), 0}, 1e-2f));
  EXPECT_TRUE(vecNear(cam->axisZ(), cam->nodePosition() / 2000.0f, 1e-5f));  // still facing the target
  dragTo(512, 394, 0);
  release(512, 394, 0);

  // A pan moves along the camera's turned x axis; the target stays.
  advance(1000);
  const ofVector3 start = cam->nodePosition(), across = cam->axisX();
  press(512, 384, 1);
  dragTo(612, 384, 1);
  EXPECT_TRUE(vecNear(cam->nodePosition(), start + across * (-100 * panPerPixel(2000)), 1e-2f));
  EXPECT_EQ(cam->target().nodePosition(), ofVector3(0, 0, 0));
}

// A pan moves the camera, not the target: a later orbit still turns about the origin.
TEST_F(OrbitCamera, OrbitAfterAPanTurnsAboutTheOldTarget) {
  viewerSetup();
  press(512, 384, 1);
  dragTo(612, 384, 1);  // 100 px right: the camera moves 100 pixels' worth at the target to the left
  dragTo(612, 384, 1);
  release(612, 384, 1);
  const float px = -100 * panPerPixel(2000);
  ASSERT_TRUE(vecNear(cam->nodePosition(), {px, 0, 2000}, 1e-3f));
  advance(1000);
  press(512, 384, 0);
  dragTo(522, 384, 0);  // 2.34375 degrees about the camera's y axis, around the origin
  EXPECT_EQ(cam->target().nodePosition(), ofVector3(0, 0, 0));
  EXPECT_TRUE(vecNear(cam->nodePosition(),
                      {px * std::cos(kA) - 2000 * std::sin(kA), 0, px * std::sin(kA) + 2000 * std::cos(kA)}, 1e-2f));
  EXPECT_NEAR(cam->orbitDistance(), std::sqrt(px * px + 2000 * 2000), 1e-2f);
  // The camera turned by the same angle, so the target keeps its place in the view.
  const ofVector3 toTarget = cam->target().nodePosition() - cam->nodePosition();
  EXPECT_NEAR(toTarget.dot(cam->axisX()), -px, 1e-2f);
  EXPECT_NEAR(toTarget.dot(cam->axisY()), 0.0f, 1e-2f);
}

TEST_F(OrbitCamera, ReleasedPanCoastsAndStops) {
  viewerSetup();
  press(512, 384, 1);
  dragTo(512, 484, 1);  // down 100: 100 pixels' worth at the target up along the camera's y axis
  const float step = 100 * panPerPixel(2000);
  ASSERT_NEAR(cam->nodePosition().y, step, 1e-2f);
  ofDispatchMouseReleased(512, 484, 1);
  float y = cam->nodePosition().y;
  for (float factor : {0.9f, 0.81f, 0.729f}) {
    SCOPED_TRACE(factor);
    frame();
    EXPECT_NEAR(cam->nodePosition().y - y, step * factor, 1e-2f);
    y = cam->nodePosition().y;
    EXPECT_TRUE(cam->isCoasting());
    EXPECT_TRUE(cam->isPanning());
  }
  int coasted = 3;
  while (cam->isPanning() && coasted < 1000) {
    frame();
    ++coasted;
  }
  EXPECT_FALSE(cam->isCoasting());
  EXPECT_GT(coasted, 150);  // 300 units decay by 0.9 per frame to 1e-6 in about 186 frames
  EXPECT_LT(coasted, 200);
  EXPECT_NEAR(cam->nodePosition().y, step * 10, 0.1f);  // 1 + 0.9 + 0.81 + ... = 10 steps
  EXPECT_NEAR(cam->nodePosition().z, 2000.0f, 1e-3f);
  EXPECT_EQ(cam->target().nodePosition(), ofVector3(0, 0, 0));
}

TEST_F(OrbitCamera, LeftDragWithoutPanKeyOrbits) {
  viewerSetup();
  ofDispatchKeyPressed('x');
  press(512, 384, 0);
  EXPECT_TRUE(cam->isRotating());
  EXPECT_FALSE(cam->isPanning());
  ofDispatchKeyReleased('x');
}

// A left press orbits inside the central disc (radius 384: half the shorter side) and rolls from
// its edge outward. A drag of 10 px up then turns about x (orbit) or about the view axis (roll:
// the angle the drag sweeps around the centre, atan(10 / r)).
struct DiscCase {
  const char* name;
  int pressX;  // on the centre's row
  bool orbits;
  float rollDegrees;
};
const DiscCase kDisc[] = {
    {"just inside the disc orbits", 512 - 383, true, 0.0f},
    {"exactly on the edge rolls", 512 - 384, false, 1.4917404f},
    {"outside the disc rolls", 512 - 400, false, 1.4320962f},
};

TEST_F(OrbitCamera, PressInsideTheDiscOrbitsFromItsEdgeOutRolls) {
  for (const auto& c : kDisc) {
    SCOPED_TRACE(c.name);
    cam->resetView();
    viewerSetup();
    advance(1000);
    press(c.pressX, 384, 0);
    dragTo(c.pressX, 374, 0);
    if (c.orbits) {
      EXPECT_FLOAT_EQ(cam->currentSpin().x, 2.34375f);
      EXPECT_EQ(cam->currentSpin().z, 0.0f);
    } else {
      EXPECT_EQ(cam->currentSpin().x, 0.0f);
      EXPECT_NEAR(cam->currentSpin().z, c.rollDegrees, 1e-4f);
      EXPECT_TRUE(vecNear(cam->nodePosition(), {0, 0, 2000}, 1e-3f));  // a roll does not move it
    }
    EXPECT_EQ(cam->currentSpin().y, 0.0f);
    dragTo(c.pressX, 374, 0);
    release(c.pressX, 374, 0);
    advance(1000);
  }
}

TEST_F(OrbitCamera, RollSweepTurnsTheCameraAboutItsViewAxis) {
  viewerSetup();
  press(112, 384, 0);  // 400 px left of centre: outside the disc of radius 384
  dragTo(212, 84, 0);  // a 45 degree sweep around the centre
  EXPECT_EQ(cam->currentSpin().x, 0.0f);
  EXPECT_EQ(cam->currentSpin().y, 0.0f);
  EXPECT_NEAR(cam->currentSpin().z, 45.0f, 1e-4f);
  EXPECT_TRUE(vecNear(cam->nodePosition(), {0, 0, 2000}, 1e-3f));
  EXPECT_TRUE(vecNear(cam->axisZ(), {0, 0, 1}, 1e-6f));
  const float a = degToRad(45.0f);
  EXPECT_TRUE(vecNear(cam->axisX(), {std::cos(a), std::sin(a), 0}, 1e-5f));
  dragTo(312, 34, 0);  // further round the same way
  EXPECT_EQ(cam->currentSpin().x, 0.0f);
  EXPECT_EQ(cam->currentSpin().y, 0.0f);
  EXPECT_GT(cam->currentSpin().z, 0.0f);
  EXPECT_TRUE(vecNear(cam->nodePosition(), {0, 0, 2000}, 1e-3f));
}

TEST_F(OrbitCamera, ReleasedSpinCoastsAndStops) {
  cam->setOrbitDistance(2000);
  drawFrame(ofRectangle(0, 0, 240, 180));  // 1 degree per pixel
  press(120, 90, 0);
  dragTo(119, 90, 0);
  ASSERT_EQ(cam->currentSpin().y, 1.0f);
  float yaw = yawDegrees(cam->nodeOrientation());
  EXPECT_NEAR(yaw, 1.0f, 1e-4f);
  ofDispatchMouseReleased(119, 90, 0);
  const float expected[] = {0.9f, 0.81f, 0.729f, 0.6561f};
  for (float step : expected) {
    SCOPED_TRACE(step);
    frame();
    const float now = yawDegrees(cam->nodeOrientation());
    EXPECT_NEAR(now - yaw, step, 1e-3f);
    yaw = now;
    EXPECT_TRUE(cam->isCoasting());
  }
  for (int n = 5; n <= 131; ++n) {
    frame();
    ASSERT_TRUE(cam->isCoasting()) << "coasting frame " << n;
    ASSERT_TRUE(cam->isRotating()) << "coasting frame " << n;
  }
  frame();  // the 132nd coasting frame: the spin falls to 1e-6 or below
  EXPECT_FALSE(cam->isCoasting());
  EXPECT_FALSE(cam->isRotating());
  EXPECT_LE(std::fabs(cam->currentSpin().y), 1e-6f);
  EXPECT_NEAR(yawDegrees(cam->nodeOrientation()), 10.0f, 1e-2f);  // 1 + 0.9 + 0.81 + ... = 10
  const ofVector3 stopped = cam->nodePosition();
  frames(5);
  EXPECT_EQ(cam->nodePosition(), stopped);
  EXPECT_NEAR(cam->orbitDistance(), 2000.0f, 0.05f);
}

TEST_F(OrbitCamera, NewPressCancelsCoasting) {
  viewerSetup();
  press(512, 384, 0);
  dragTo(532, 384, 0);
  ofDispatchMouseReleased(532, 384, 0);
  frames(3);
  EXPECT_TRUE(cam->isCoasting());
  advance(1000);
  press(700, 400, 0);
  EXPECT_FALSE(cam->isCoasting());
  const ofVector3 held = cam->nodePosition();
  frames(3);  // held still: no motion
  EXPECT_TRUE(vecNear(cam->nodePosition(), held, 1e-4f));
}

// GLUT reports the wheel's steps as presses and releases of buttons 3 and 4: they neither start a
// drag nor count towards a double press (scrolling would reset the view).
TEST_F(OrbitCamera, WheelStepsAreNoPresses) {
  viewerSetup();
  press(512, 384, 3);
  EXPECT_FALSE(cam->isDragging());
  EXPECT_FALSE(cam->isRotating() || cam->isPanning());
  dragTo(600, 450, 3);
  release(600, 450, 3);
  EXPECT_FALSE(cam->isCoasting());
  frames(3);
  // The step dollied a tenth of the way to the target, and nothing more.
  EXPECT_TRUE(vecNear(cam->nodePosition(), ofVector3(0, 0, 1800), 1e-2f));
  EXPECT_TRUE(cam->nodeOrientation().isIdentity());
  advance(1000);
  press(512, 384, 0);  // a real press starts a drag
  EXPECT_TRUE(cam->isDragging());
  release(512, 384, 0);
}

struct DoublePressCase {
  const char* name;
  uint64_t gapMillis;
  int secondButton;
  bool resets;
};
const DoublePressCase kDoublePresses[] = {
    {"150 ms apart resets", 150, 0, true},
    {"199 ms apart resets", 199, 0, true},
    {"any button: right after left resets", 150, 2, true},
    {"200 ms apart does not", 200, 0, false},
    {"250 ms apart does not", 250, 0, false},
};

TEST_F(OrbitCamera, TwoQuickPressesResetTheView) {
  for (const auto& c : kDoublePresses) {
    SCOPED_TRACE(c.name);
    cam->resetView();
    viewerSetup();
    advance(10000);
    press(512, 384, 0);
    dragTo(552, 384, 0);
    ofDispatchMouseReleased(552, 384, 0);
    frame();
    ASSERT_GT(std::fabs(cam->nodePosition().x), 100.0f);
    advance(c.gapMillis);
    press(552, 384, c.secondButton);
    if (c.resets) {
      EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 2000));
      EXPECT_TRUE(cam->nodeOrientation().isIdentity());
      EXPECT_EQ(cam->currentSpin(), ofVector3(0, 0, 0));
    } else {
      EXPECT_GT(std::fabs(cam->nodePosition().x), 100.0f);
    }
    ofDispatchMouseReleased(552, 384, c.secondButton);
    frames(200);
  }
}

// Clicks shorter than a frame: each press and its release arrive between two frame updates (a
// quick double click on a busy or slow-drawing machine). The presses are still taken.
struct ShortClickCase {
  const char* name;
  uint64_t gapMillis;  // between the two press starts
  int wheelButton;     // >= 0: the clicks are that button (the wheel's steps), which are no presses
  bool resets;
};
const ShortClickCase kShortClicks[] = {
    {"two clicks 40 ms apart reset", 40, -1, true},
    {"two clicks 150 ms apart reset", 150, -1, true},
    {"two clicks 300 ms apart do not", 300, -1, false},
    {"wheel steps 20 ms apart do not", 20, 3, false},
};

TEST_F(OrbitCamera, ClicksShorterThanAFrameCount) {
  for (const auto& c : kShortClicks) {
    SCOPED_TRACE(c.name);
    cam->resetView();
    viewerSetup();
    advance(10000);
    // A drag turns the view away from the first one.
    press(512, 384, 0);
    dragTo(552, 384, 0);
    release(552, 384, 0);
    frames(200);
    const ofVector3 turned = cam->nodePosition();
    ASSERT_GT(std::fabs(turned.x), 100.0f);
    advance(1000);
    const int button = c.wheelButton >= 0 ? c.wheelButton : 0;
    ofDispatchMousePressed(552, 384, button);
    ofDispatchMouseReleased(552, 384, button);
    frame();
    advance(c.gapMillis);
    ofDispatchMousePressed(552, 384, button);
    ofDispatchMouseReleased(552, 384, button);
    frames(5);
    if (c.resets) {
      EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 2000));
      EXPECT_TRUE(cam->nodeOrientation().isIdentity());
    } else if (c.wheelButton == 3) {
      // Two steps toward the target, the direction kept: no reset.
      EXPECT_TRUE(vecNear(cam->nodePosition(), turned * 0.81f, 1e-2f));
    } else {
      EXPECT_EQ(cam->nodePosition(), turned);
    }
    EXPECT_FALSE(cam->isDragging());
  }
}

struct IgnoredPressCase {
  const char* name;
  ofRectangle viewport;
  int x, y;
};
const IgnoredPressCase kIgnored[] = {
    {"left edge", {0, 0, 1024, 768}, 0, 384},
    {"top edge", {0, 0, 1024, 768}, 512, 0},
    {"right edge", {0, 0, 1024, 768}, 1024, 384},
    {"offset viewport's left edge", {100, 50, 400, 300}, 100, 200},
    {"outside an offset viewport", {100, 50, 400, 300}, 50, 200},
};

TEST_F(OrbitCamera, PressesOnTheEdgeOrOutsideDoNothing) {
  for (const auto& c : kIgnored) {
    SCOPED_TRACE(c.name);
    cam->resetView();
    cam->setOrbitDistance(2000);
    drawFrame(c.viewport);
    press(c.x, c.y, 0);
    EXPECT_FALSE(cam->isDragging());
    ofDispatchMouseDragged(c.x + 50, c.y + 30, 0);
    frames(3);
    EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 2000));
    EXPECT_TRUE(cam->nodeOrientation().isIdentity());
    ofDispatchMouseReleased(c.x + 50, c.y + 30, 0);
    frame();
  }
}

// Presses on another control (the viewer's depth legend) are that control's, not the camera's.
TEST_F(OrbitCamera, PressesInTheIgnoredAreaDoNothing) {
  struct Case {
    const char* name;
    ofRectangle ignored;
    int x, y;
    bool drags;
  };
  const Case cases[] = {
      {"inside the area", {990, 56, 30, 660}, 1000, 384, false},
      {"beside the area", {990, 56, 30, 660}, 980, 384, true},
      {"an empty area ignores nothing", {}, 1000, 384, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cam->resetView();
    cam->setOrbitDistance(2000);
    cam->setIgnoredArea(c.ignored);
    drawFrame(ofRectangle(0, 0, 1024, 768));
    press(c.x, c.y, 0);
    EXPECT_EQ(cam->isDragging(), c.drags);
    ofDispatchMouseReleased(c.x, c.y, 0);
    frame();
    advance(1000);  // no double press
  }
  cam->setIgnoredArea(ofRectangle());
}

TEST_F(OrbitCamera, PressesBeforeTheFirstBeginCameraDoNothing) {
  cam->setOrbitDistance(2000);
  press(512, 384, 0);
  dragTo(600, 450, 0);
  dragTo(700, 500, 0);
  EXPECT_FALSE(cam->isDragging());
  EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 2000));
  EXPECT_TRUE(cam->nodeOrientation().isIdentity());
}

TEST_F(OrbitCamera, DragInsideAnOffsetViewportUsesItsCentre) {
  cam->setOrbitDistance(2000);
  drawFrame(ofRectangle(100, 50, 400, 300));  // centre (300, 200), disc radius 150
  press(300, 200, 0);
  dragTo(310, 200, 0);
  EXPECT_FLOAT_EQ(cam->currentSpin().y, -10 * 180.0f / 300);
  EXPECT_EQ(cam->currentSpin().z, 0.0f);
}

// The wheel: each step toward the target (button 3) takes a tenth of the distance off, each step
// away (button 4) undoes one, along the line to the target; never nearer than a hundredth of the
// remembered distance nor beyond the far plane.
TEST_F(OrbitCamera, WheelDolliesTowardTheTarget) {
  viewerSetup();
  // Away from the first view: turned and with the target off the origin.
  press(512, 384, 0);
  dragTo(600, 430, 0);
  dragTo(600, 430, 0);
  release(600, 430, 0);
  cam->setTarget({150, -80, 40});
  frames(3);
  const ofVector3 target = cam->target().nodePosition();
  const ofVector3 start = cam->nodePosition();
  const ofQuat turned = cam->nodeOrientation();
  const float d0 = cam->orbitDistance();
  advance(1000);
  press(700, 300, 3);
  release(700, 300, 3);
  EXPECT_NEAR(cam->orbitDistance(), 0.9f * d0, 1e-2f);
  EXPECT_TRUE(vecNear(cam->nodePosition() - target, (start - target) * 0.9f, 1e-2f));  // the same line
  EXPECT_EQ(cam->nodeOrientation(), turned);
  EXPECT_EQ(cam->target().nodePosition(), target);
  advance(1000);
  press(700, 300, 4);
  release(700, 300, 4);
  EXPECT_NEAR(cam->orbitDistance(), d0, 1e-2f);
  for (int i = 0; i < 100; ++i) {
    advance(1000);
    press(700, 300, 3);
    release(700, 300, 3);
  }
  EXPECT_NEAR(cam->orbitDistance(), 20.0f, 1e-3f);  // a hundredth of 2000
  for (int i = 0; i < 100; ++i) {
    advance(1000);
    press(700, 300, 4);
    release(700, 300, 4);
  }
  EXPECT_NEAR(cam->orbitDistance(), 20000.0f, 0.5f);  // the far plane
  EXPECT_EQ(cam->nodeOrientation(), turned);
  EXPECT_FALSE(cam->isDragging() || cam->isCoasting());
}

TEST_F(OrbitCamera, WheelOutsideTheViewOrOnTheOwnersAreaDoesNothing) {
  viewerSetup();
  cam->setIgnoredArea(ofRectangle(0, 741, 1024, 10), 1);
  press(512, 745, 3);  // on the owner's area
  press(0, 384, 3);    // on the viewport's edge
  press(512, 384, 5);  // not a wheel step
  release(512, 384, 5);
  frames(2);
  EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 2000));
  press(512, 745, 0);  // nor does a press there start a drag
  EXPECT_FALSE(cam->isDragging());
  release(512, 745, 0);
  press(512, 700, 3);  // just above it, it dollies
  EXPECT_TRUE(vecNear(cam->nodePosition(), ofVector3(0, 0, 1800), 1e-2f));
}

// A pan keeps the point under the pointer under it, at any depth: the picker's point when it gives
// one, else the target's depth.
struct PanFollowCase {
  const char* name;
  bool picked;      // the picker gives the point; else the point lies at the target's depth
  ofVector3 point;  // world
  int button;
  bool turnFirst;
};
const PanFollowCase kPanFollows[] = {
    {"point nearer than the target", true, {300, -200, 1000}, 1, false},
    {"point beyond the target", true, {-400, 300, -2500}, 1, false},
    {"no point: the target's depth", false, {-300, 150, 0}, 1, false},
    {"turned camera, pan key", true, {200, 100, 500}, 0, true},
};

TEST_F(OrbitCamera, PanKeepsThePointUnderThePointer) {
  for (const auto& c : kPanFollows) {
    SCOPED_TRACE(c.name);
    cam->resetView();
    viewerSetup();
    if (c.turnFirst) {
      press(512, 384, 0);
      dragTo(560, 350, 0);
      dragTo(560, 350, 0);
      release(560, 350, 0);
      frames(3);
      advance(1000);
    }
    // A point at the target's depth, wherever the camera looks.
    ofVector3 point = c.point;
    if (!c.picked) point = cam->target().nodePosition() + cam->axisX() * c.point.x + cam->axisY() * c.point.y;
    cam->setPicker([&](int, int, ofVector3& p) {
      if (!c.picked) return false;
      p = point;
      return true;
    });
    const OnScreen at = onScreen(point, kWindow);
    ASSERT_TRUE(at.insideView);
    const int x0 = static_cast<int>(std::lround(at.x)), y0 = static_cast<int>(std::lround(at.y));
    const float offX = at.x - x0, offY = at.y - y0;
    if (c.button == 0) ofDispatchKeyPressed('M');  // the pan key with Shift or Caps Lock
    press(x0, y0, c.button);
    ASSERT_TRUE(cam->isPanning());
    for (const auto& d : {std::pair<int, int>{40, 0}, {150, 0}, {150, 90}, {-60, 120}}) {
      dragTo(x0 + d.first, y0 + d.second, c.button);
      const OnScreen now = onScreen(point, kWindow);
      EXPECT_NEAR(now.x, x0 + d.first + offX, 0.5f) << d.first << "," << d.second;
      EXPECT_NEAR(now.y, y0 + d.second + offY, 0.5f) << d.first << "," << d.second;
    }
    dragTo(x0 - 60, y0 + 120, c.button);
    release(x0 - 60, y0 + 120, c.button);
    if (c.button == 0) ofDispatchKeyReleased('M');
    cam->setPicker(nullptr);
    advance(1000);
  }
}

// Framing: the target at the centre of the points' bounds, every point inside the view, the
// camera as near as that allows (a point within 5 % of an edge), the orientation kept.
struct FramingCase {
  const char* name;
  ofRectangle viewport;
  bool turnFirst;
  ofVector3 centre, size;
};
const FramingCase kFramings[] = {
    {"a wall far off to the side", {0, 0, 1024, 768}, false, {5000, -3000, -8000}, {3000, 2000, 400}},
    {"a deep box, tall viewport", {0, 0, 400, 900}, false, {0, 0, -2500}, {1000, 800, 3000}},
    {"turned camera", {0, 0, 1024, 768}, true, {-1500, 700, 300}, {2500, 1200, 900}},
};

TEST_F(OrbitCamera, FramingBringsEveryPointIntoView) {
  for (const auto& c : kFramings) {
    SCOPED_TRACE(c.name);
    cam->resetView();
    viewerSetup();
    drawFrame(c.viewport);
    if (c.turnFirst) {
      const float cx = c.viewport.width / 2, cy = c.viewport.height / 2;
      press(static_cast<int>(cx), static_cast<int>(cy), 0);
      dragTo(static_cast<int>(cx) + 70, static_cast<int>(cy) - 40, 0);
      dragTo(static_cast<int>(cx) + 70, static_cast<int>(cy) - 40, 0);
      release(static_cast<int>(cx) + 70, static_cast<int>(cy) - 40, 0);
      frames(3);
    }
    // The corners and the middle of each face of the box, and a point that is not there.
    std::vector<ofVector3> points;
    for (int i = 0; i < 27; ++i) {
      const ofVector3 k((i % 3) - 1.0f, ((i / 3) % 3) - 1.0f, (i / 9) - 1.0f);
      points.push_back(c.centre + ofVector3(k.x * c.size.x, k.y * c.size.y, k.z * c.size.z) * 0.5f);
    }
    points.push_back({std::numeric_limits<float>::quiet_NaN(), 0, 0});
    const ofQuat orientation = cam->nodeOrientation();
    ASSERT_TRUE(cam->framePoints(points.data(), points.size(), c.viewport));
    EXPECT_TRUE(vecNear(cam->target().nodePosition(), c.centre, 1e-2f));
    EXPECT_EQ(cam->nodeOrientation(), orientation);
    EXPECT_TRUE(vecNear(cam->nodePosition(), c.centre + cam->axisZ() * cam->orbitDistance(), 1e-1f));
    float widest = 0;  // the largest share of the half-view a point reaches
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const OnScreen p = onScreen(points[i], c.viewport);
      EXPECT_TRUE(p.insideView) << i;
      const float sx = std::fabs(p.x - c.viewport.width / 2) / (c.viewport.width / 2);
      const float sy = std::fabs(p.y - c.viewport.height / 2) / (c.viewport.height / 2);
      EXPECT_LE(sx, 1.0f) << i;
      EXPECT_LE(sy, 1.0f) << i;
      widest = std::max({widest, sx, sy});
    }
    EXPECT_GT(widest, 0.94f);  // as near as the margin allows
    EXPECT_LT(widest, 0.96f);
  }
}

TEST_F(OrbitCamera, FramingWithoutPointsChangesNothing) {
  viewerSetup();
  const std::vector<ofVector3> none = {{std::numeric_limits<float>::quiet_NaN(), 0, 0},
                                       {0, std::numeric_limits<float>::infinity(), 0}};
  EXPECT_FALSE(cam->framePoints(none.data(), none.size(), kWindow));
  EXPECT_FALSE(cam->framePoints(nullptr, 0, kWindow));
  EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 2000));
  EXPECT_EQ(cam->target().nodePosition(), ofVector3(0, 0, 0));
  // One point: framed from the nearest distance allowed.
  const ofVector3 one(10, 20, 30);
  ASSERT_TRUE(cam->framePoints(&one, 1, kWindow));
  EXPECT_NEAR(cam->orbitDistance(), 20.0f, 1e-3f);
}

// A double click with Ctrl or Shift makes the picked point the target: the camera slides across its
// view (orientation and the point's depth kept) to put it at the centre. Without a point there,
// nothing moves; without a modifier, the double click resets the view as before.
struct TargetClickCase {
  const char* name;
  int modifiers;
  bool pointThere;
  int result;  // lastTargetResult afterwards
};
const TargetClickCase kTargetClicks[] = {
    {"Ctrl on a point", MODIFIER_CTRL, true, 1},
    {"Shift on a point", MODIFIER_SHIFT, true, 1},
    {"Ctrl on nothing", MODIFIER_CTRL, false, -1},
    {"Alt alone resets", MODIFIER_ALT, true, 0},
};

TEST_F(OrbitCamera, ModifiedDoubleClickSetsTheTarget) {
  for (const auto& c : kTargetClicks) {
    SCOPED_TRACE(c.name);
    cam.reset();
    cam = std::make_unique<ofEasyCam>();
    viewerSetup();
    advance(10000);
    press(512, 384, 0);
    dragTo(470, 384, 0);
    dragTo(470, 384, 0);
    release(470, 384, 0);
    frames(3);
    const ofVector3 point = ofVector3(0, 0, 0) + cam->axisX() * 250 + cam->axisY() * -120 + cam->axisZ() * 700;
    const OnScreen at = onScreen(point, kWindow);
    const ofVector3 before = cam->nodePosition();
    const ofQuat orientation = cam->nodeOrientation();
    const float depth = (before - point).dot(cam->axisZ());
    int asked = 0;
    cam->setPicker([&](int x, int y, ofVector3& p) {
      ++asked;
      EXPECT_EQ(x, static_cast<int>(at.x));
      EXPECT_EQ(y, static_cast<int>(at.y));
      if (!c.pointThere) return false;
      p = point;
      return true;
    });
    advance(1000);
    ofSetMouseModifiers(c.modifiers);
    const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
    ofDispatchMousePressed(x, y, 0);
    ofDispatchMouseReleased(x, y, 0);
    advance(100);
    ofDispatchMousePressed(x, y, 0);
    ofDispatchMouseReleased(x, y, 0);
    frames(3);
    ofSetMouseModifiers(0);
    EXPECT_EQ(cam->lastTargetResult(), c.result);
    EXPECT_EQ(cam->targetRequests(), c.result != 0 ? 1u : 0u);
    if (c.result == 1) {
      EXPECT_TRUE(vecNear(cam->target().nodePosition(), point, 1e-3f));
      EXPECT_EQ(cam->nodeOrientation(), orientation);
      EXPECT_NEAR((cam->nodePosition() - point).dot(cam->axisZ()), depth, 1e-2f);
      const OnScreen now = onScreen(point, kWindow);
      EXPECT_NEAR(now.x, 512, 0.01f);
      EXPECT_NEAR(now.y, 384, 0.01f);
      // Orbits now turn about the point: it stays at the centre, its distance kept.
      advance(1000);
      press(512, 384, 0);
      dragTo(560, 420, 0);
      EXPECT_NEAR(cam->orbitDistance(), (cam->nodePosition() - point).length(), 1e-3f);
      EXPECT_NEAR(onScreen(point, kWindow).x, 512, 0.05f);
      EXPECT_NEAR(onScreen(point, kWindow).y, 384, 0.05f);
      dragTo(560, 420, 0);
      release(560, 420, 0);
    } else if (c.result == -1) {
      EXPECT_EQ(cam->target().nodePosition(), ofVector3(0, 0, 0));
      EXPECT_EQ(cam->nodePosition(), before);
    } else {
      EXPECT_EQ(cam->nodePosition(), ofVector3(0, 0, 2000));  // reset
      EXPECT_EQ(asked, 0);
    }
    frames(200);
  }
}

TEST_F(OrbitCamera, PoseRoundTripsAndBadPosesAreRefused) {
  viewerSetup();
  press(512, 384, 0);
  dragTo(580, 330, 0);
  dragTo(580, 330, 0);
  release(580, 330, 0);
  cam->setTarget({100, 200, -300});
  frames(3);
  const ofEasyCam::Pose saved = cam->pose();
  cam->resetView();
  ASSERT_TRUE(cam->setPose(saved));
  EXPECT_EQ(cam->nodePosition(), saved.position);
  EXPECT_EQ(cam->target().nodePosition(), saved.target);
  EXPECT_TRUE(vecNear(cam->axisZ(), (saved.position - saved.target) / (saved.position - saved.target).length(), 1e-4f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ofEasyCam::Pose bad[] = {
      {{0, 0, 0}, {0, 0, 0}, ofQuat()},                // on the target
      {{0, 0, 0}, {0, 0, 100}, ofQuat(0, 0, 0, 2)},    // not a rotation
      {{0, 0, 0}, {0, nan, 100}, ofQuat()},            // not finite
      {{0, 0, 0}, {0, 0, 100}, ofQuat(nan, 0, 0, 1)},  // not finite
  };
  for (const auto& p : bad) {
    EXPECT_FALSE(cam->setPose(p));
    EXPECT_EQ(cam->nodePosition(), saved.position);
  }
}

TEST_F(OrbitCamera, LookFromKeepsTheTargetAndItsDistance) {
  viewerSetup();
  cam->setTarget({100, 0, -500});  // the camera slides to (100, 0, 2000): 2500 from it
  ofQuat top;
  top.makeAxisAngle(-90, 1, 0, 0);
  cam->lookFrom(top);
  EXPECT_TRUE(vecNear(cam->axisZ(), {0, 1, 0}, 1e-5f));   // looking down
  EXPECT_TRUE(vecNear(cam->axisY(), {0, 0, -1}, 1e-5f));  // far side up
  EXPECT_TRUE(vecNear(cam->nodePosition(), {100, 2500, -500}, 1e-2f));
  EXPECT_TRUE(vecNear(cam->target().nodePosition(), {100, 0, -500}, 1e-3f));
}

}  // namespace
