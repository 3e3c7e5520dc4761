// The camera in a real GL window: the matrices it leaves in GL, its viewport, what it draws,
// and that endCamera restores the screen view.
#include <GL/glew.h>

#include <cmath>

#include "GlTestWindow.h"
#include "ofCamera.h"
#include "ofEasyCam.h"
#include "ofGraphics.h"
#include "ofMat44.h"

namespace {

using gltest::kHeight;
using gltest::kWidth;

::testing::AssertionResult vecNear(const ofVector3& a, const ofVector3& b, float tol) {
  // Each axis is compared on its own and the limit is inclusive; a NaN coordinate makes its
  // comparison false and so fails the check.
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

class CameraGl : public GlTest {
 protected:
  const ofRectangle window{0, 0, float(kWidth), float(kHeight)};
};

struct PoseCase {
  const char* name;
  ofVector3 position;
  ofVector3 euler;
};
// The first pose has no rotation, the second turns about two axes and the third about all three,
// so a wrong rotation order or sign can show up in the later ones.
const PoseCase kPoses[] = {
    {"viewer's start", {0, 0, 2000}, {0, 0, 0}},
    {"turned and raised", {300, 800, -1200}, {-20, 150, 0}},
    {"rolled", {-50, 10, 700}, {10, -30, 45}},
};

// Three points pin down the view for each pose: the camera's position, one point ahead of it and
// one above it. The last catches a roll error that the first two would miss.
TEST_F(CameraGl, ModelViewMapsCameraToOriginAndLooksAlongMinusZ) {
  for (const auto& c : kPoses) {
    SCOPED_TRACE(c.name);
    ofCamera cam;
    cam.setFarPlane(20000);
    cam.setNodePosition(c.position);
    cam.setEulerOrientation(c.euler);
    cam.beginCamera(window);
    const ofMat44 mv = gltest::readModelView();
    EXPECT_TRUE(vecNear(mv.transformPoint(cam.nodePosition()), {0, 0, 0}, 1e-2f));
    // A point 100 units ahead of the camera (along -axisZ) lands 100 units down the view's -z.
    EXPECT_TRUE(vecNear(mv.transformPoint(cam.nodePosition() - cam.axisZ() * 100.0f), {0, 0, -100}, 1e-2f));
    EXPECT_TRUE(vecNear(mv.transformPoint(cam.nodePosition() + cam.axisY() * 10.0f), {0, 10, 0}, 1e-2f));
    cam.endCamera();
  }
}

TEST_F(CameraGl, ProjectionHasTheDerivedPlanes) {
  ofCamera cam;
  cam.setFarPlane(20000);
  cam.setNodePosition(0, 0, 2000);
  cam.beginCamera(window);
  const ofMat44 p = gltest::readProjection();
  // With m[2][2] = -(f + n) / (f - n) and m[3][2] = -2fn / (f - n), subtracting 1 from m[2][2]
  // gives -2f / (f - n), so the quotient is n. Adding 1 gives -2n / (f - n), so the next quotient
  // is f.
  const float nearPlane = p.m[3][2] / (p.m[2][2] - 1.0f);
  const float farPlane = p.m[3][2] / (p.m[2][2] + 1.0f);
  // At 768 / (2 tan 30°), about 665.1 units, a height of 768 units fills the 60 degree view; a
  // hundredth of that puts the near plane at about 6.65.
  const double expectedNear = 768.0 / (2.0 * std::tan(M_PI / 6.0)) / 100.0;
  EXPECT_NEAR(nearPlane, expectedNear, 1e-3);
  // The tolerance is wide because m[2][2] + 1 is only about -0.00067, so float rounding in m[2][2]
  // alone can move the recovered far plane by more than a unit.
  EXPECT_NEAR(farPlane, 20000.0f, 5.0f);
  EXPECT_NEAR(p.m[1][1], 1.0f / std::tan(M_PI / 6.0), 1e-5);  // 60 degree vertical field of view
  EXPECT_NEAR(p.m[0][0], p.m[1][1] * 768.0f / 1024.0f, 1e-5);
  // This entry makes clip w equal to -z, which is what gives the perspective divide.
  EXPECT_EQ(p.m[2][3], -1.0f);
  int vp[4];
  gltest::readViewport(vp);
  EXPECT_EQ(vp[0], 0);
  EXPECT_EQ(vp[1], 0);
  EXPECT_EQ(vp[2], kWidth);
  EXPECT_EQ(vp[3], kHeight);
  // Later transforms must act on the model-view matrix, so beginCamera may not leave the
  // projection matrix selected.
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  cam.endCamera();
}

TEST_F(CameraGl, EndCameraRestoresTheScreenView) {
  const ofMat44 mvBefore = gltest::readModelView(), pBefore = gltest::readProjection();
  ofCamera cam;
  cam.setNodePosition(0, 0, 2000);
  cam.beginCamera(ofRectangle(100, 50, 400, 300));
  // Shows that the camera really changed the projection; otherwise the comparisons after endCamera
  // would prove nothing.
  EXPECT_NE(gltest::readProjection(), pBefore);
  cam.beginCamera(ofRectangle(100, 50, 400, 300));  // again, no second push
  // One endCamera has to undo both beginCamera calls. Had the second call pushed again, a single
  // pop would leave the camera's matrices in place.
  cam.endCamera();
  EXPECT_EQ(gltest::readModelView(), mvBefore);
  EXPECT_EQ(gltest::readProjection(), pBefore);
  int vp[4];
  gltest::readViewport(vp);
  EXPECT_EQ(vp[2], kWidth);
  EXPECT_EQ(vp[3], kHeight);
}

TEST_F(CameraGl, CubeAtTheTargetAppearsInTheMiddle) {
  ofEasyCam cam;
  cam.setOrbitDistance(2000);
  cam.setFarPlane(20000);
  ofSetDrawColor(255, 255, 255);
  cam.beginCamera(window);
  ofDrawCube(400);  // 400 units at 2000: about 133 pixels across
  cam.endCamera();
  EXPECT_EQ(gltest::readPixel(512, 384), (gltest::Rgb{255, 255, 255}));
  // The cube's front face is 1800 units away, so it reaches about 200 * 665 / 1800 = 74 pixels
  // from the centre: an offset of 55 is inside it and one of 80 is outside.
  EXPECT_EQ(gltest::readPixel(512 + 55, 384 - 55), (gltest::Rgb{255, 255, 255}));
  EXPECT_EQ(gltest::readPixel(512 + 80, 384), (gltest::Rgb{0, 0, 0}));
  EXPECT_EQ(gltest::countLit(0, 0, 300, 300), 0);
}

TEST_F(CameraGl, CameraMovedRightSeesTheCubeOnTheLeft) {
  ofCamera cam;
  cam.setFarPlane(20000);
  cam.setNodePosition(300, 0, 2000);
  ofSetDrawColor(255, 255, 255);
  cam.beginCamera(window);
  ofDrawCube(200);
  cam.endCamera();
  // 300 units at 2000 is about 100 pixels left of the centre.
  EXPECT_EQ(gltest::readPixel(512 - 100, 384), (gltest::Rgb{255, 255, 255}));
  // The cube's right edge stays over 60 pixels left of the centre, so the middle must be black; a
  // camera that ignored its x position would light it.
  EXPECT_EQ(gltest::readPixel(512, 384), (gltest::Rgb{0, 0, 0}));
}

TEST_F(CameraGl, ViewportSubRectangleFromTheTop) {
  ofCamera cam;
  cam.setFarPlane(20000);
  cam.setNodePosition(0, 0, 2000);
  ofSetDrawColor(255, 255, 255);
  cam.beginCamera(ofRectangle(0, 0, 512, 384));  // top-left quarter of the window
  ofDrawCube(400);
  cam.endCamera();
  EXPECT_EQ(gltest::readPixel(256, 192), (gltest::Rgb{255, 255, 255}));  // centre of that quarter
  // Row 400 lies just below the quarter's bottom edge at 384. If y were measured from the bottom,
  // the cube would be centred on row 576 and light this block.
  EXPECT_EQ(gltest::countLit(0, 400, 1024, 368), 0);                     // nothing in the lower half
}

}  // namespace
