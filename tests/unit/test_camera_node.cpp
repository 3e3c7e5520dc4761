// Scene node and camera: transform invariant, hooks, Euler order, clip planes, and the order of
// the renderer calls that take over the view (checked on a recording renderer, no GL needed).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RecordingRenderer.h"
#include "ofCamera.h"
#include "ofGraphics.h"
#include "ofMat44.h"
#include "ofNode.h"
#include "ofQuat.h"
#include "ofRectangle.h"

namespace {

::testing::AssertionResult vecNear(const ofVector3& a, const ofVector3& b, float tol) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

::testing::AssertionResult matNear(const ofMat44& a, const ofMat44& b, float tol) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tol))
        return ::testing::AssertionFailure() << "[" << r << "][" << c << "] " << a.m[r][c] << " vs " << b.m[r][c];
  return ::testing::AssertionSuccess();
}

ofQuat axisAngle(float deg, float x, float y, float z) { return ofQuat().makeAxisAngle(deg, x, y, z); }

// Counts the hooks a node calls.
class CountingNode : public ofNode {
 public:
  int positions = 0, orientations = 0, scales = 0;
  void positionChanged() override { ++positions; }
  void orientationChanged() override { ++orientations; }
  void scaleChanged() override { ++scales; }
};

// Checks the cached transform and axes against position, orientation and scale.
void expectInvariant(const ofNode& n) {
  ofMat44 expected;
  expected.makeScaling(n.nodeScale());
  expected.appendRotation(n.nodeOrientation());
  expected.setTranslationRow(n.nodePosition());
  EXPECT_TRUE(matNear(n.nodeTransform(), expected, 1e-4f));
  const ofMat44 t = n.nodeTransform();
  const ofVector3* axes[3] = {&n.axisX(), &n.axisY(), &n.axisZ()};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const float s = n.nodeScale()[i];
    if (s > 0) {
      EXPECT_TRUE(vecNear(*axes[i], ofVector3(t.m[i][0], t.m[i][1], t.m[i][2]) / s, 1e-5f));
    }
    EXPECT_NEAR(axes[i]->length(), 1.0f, 1e-5f);
  }
}

TEST(SceneNode, FreshNode) {
  const ofNode n;
  EXPECT_EQ(n.axisX(), ofVector3(1, 0, 0));
  EXPECT_EQ(n.axisY(), ofVector3(0, 1, 0));
  EXPECT_EQ(n.axisZ(), ofVector3(0, 0, 1));
  EXPECT_EQ(n.nodeTransform(), ofMat44());
  EXPECT_EQ(n.nodePosition(), ofVector3(0, 0, 0));
  EXPECT_TRUE(n.nodeOrientation().isIdentity());
  EXPECT_EQ(n.nodeScale(), ofVector3(1, 1, 1));
}

TEST(SceneNode, PositionOnlyRewritesTranslationRow) {
  ofNode n;
  n.setEulerOrientation({10, 20, 30});
  const ofMat44 before = n.nodeTransform();
  const ofVector3 z = n.axisZ();
  n.setNodePosition(0, 0, 2000);
  ofMat44 expected = before;
  expected.setTranslationRow({0, 0, 2000});
  EXPECT_EQ(n.nodeTransform(), expected);
  EXPECT_EQ(n.nodeTransform().m[3][3], 1.0f);
  EXPECT_EQ(n.axisZ(), z);
  n.moveBy({1, -2, 3});
  EXPECT_EQ(n.nodePosition(), ofVector3(1, -2, 2003));
  EXPECT_EQ(n.nodeTransform().translationRow(), ofVector3(1, -2, 2003));
}

struct EulerCase {
  const char* name;
  ofVector3 euler;
  ofVector3 x, y, z;
};
const EulerCase kEuler[] = {
    {"+90 about y", {0, 90, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    {"+90 about x", {90, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {"+90 about z", {0, 0, 90}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
    // y first (x -> -z), then x (-z -> y), z last (y -> -x): x axis ends on -x... worked by hand
    {"y then x then z", {90, 90, 90}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
};

TEST(SceneNode, EulerOrientationTurnsTheAxes) {
  for (const auto& c : kEuler) {
    SCOPED_TRACE(c.name);
    ofNode n;
    n.setEulerOrientation(c.euler);
    EXPECT_TRUE(vecNear(n.axisX(), c.x, 1e-6f));
    EXPECT_TRUE(vecNear(n.axisY(), c.y, 1e-6f));
    EXPECT_TRUE(vecNear(n.axisZ(), c.z, 1e-6f));
    expectInvariant(n);
  }
}

TEST(SceneNode, EulerOrderIsYThenXThenZ) {
  ofNode n;
  n.setEulerOrientation({30, 40, 50});
  const ofQuat expected = axisAngle(40, 0, 1, 0) * axisAngle(30, 1, 0, 0) * axisAngle(50, 0, 0, 1);
  EXPECT_NEAR(n.nodeOrientation().x, expected.x, 1e-7f);
  EXPECT_NEAR(n.nodeOrientation().y, expected.y, 1e-7f);
  EXPECT_NEAR(n.nodeOrientation().z, expected.z, 1e-7f);
  EXPECT_NEAR(n.nodeOrientation().w, expected.w, 1e-7f);
}

struct HookCase {
  const char* name;
  std::function<void(CountingNode&)> op;
  int positions, orientations, scales;
};

TEST(SceneNode, HooksFollowTheOperations) {
  const HookCase cases[] = {
      {"construction calls none of the derived hooks", [](CountingNode&) {}, 0, 0, 0},
      {"setNodePosition", [](CountingNode& n) { n.setNodePosition(1, 2, 3); }, 1, 0, 0},
      {"moveBy",
       [](CountingNode& n) {
         n.moveBy({1, 0, 0});
       },
       1, 0, 0},
      {"setEulerOrientation",
       [](CountingNode& n) {
         n.setEulerOrientation({0, 10, 0});
       },
       0, 1, 0},
      {"applyRotation calls no hook", [](CountingNode& n) { n.applyRotation(axisAngle(10, 0, 1, 0)); }, 0, 0, 0},
      {"clearTransform", [](CountingNode& n) { n.clearTransform(); }, 1, 1, 0},
      {"setNodeScale",
       [](CountingNode& n) {
         n.setNodeScale({2, 2, 2});
       },
       0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingNode n;
    c.op(n);
    EXPECT_EQ(n.positions, c.positions);
    EXPECT_EQ(n.orientations, c.orientations);
    EXPECT_EQ(n.scales, c.scales);
  }
}

TEST(SceneNode, InvariantHoldsAfterEveryOperation) {
  ofNode n;
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"scale",
       [&] {
         n.setNodeScale({2, 0.5f, 3});
       }},
      {"euler",
       [&] {
         n.setEulerOrientation({15, -70, 5});
       }},
      {"position", [&] { n.setNodePosition(4, 5, 6); }},
      {"rotation", [&] { n.applyRotation(axisAngle(33, 1, 1, 0)); }},
      {"move",
       [&] {
         n.moveBy({-1, -1, -1});
       }},
      {"rotation again", [&] { n.applyRotation(axisAngle(-120, 0, 0, 1)); }},
      {"clear", [&] { n.clearTransform(); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.first);
    s.second();
    expectInvariant(n);
  }
  EXPECT_EQ(n.nodeScale(), ofVector3(2, 0.5f, 3));  // clearTransform keeps the scale
  EXPECT_TRUE(n.nodeOrientation().isIdentity());
  EXPECT_EQ(n.nodePosition(), ofVector3(0, 0, 0));
}

TEST(SceneNode, ApplyRotationTurnsAfterTheCurrentOrientation) {
  ofNode n;
  n.setEulerOrientation({0, 90, 0});
  n.applyRotation(axisAngle(90, 1, 0, 0));
  // x axis: y-turn takes it to -z, then the x-turn takes -z to y.
  EXPECT_TRUE(vecNear(n.axisX(), {0, 1, 0}, 1e-6f));
}

TEST(SceneNode, ZeroScaleKeepsThePreviousAxis) {
  ofNode n;
  n.setEulerOrientation({0, 90, 0});
  n.setNodeScale({0, 1, 1});
  EXPECT_TRUE(vecNear(n.axisX(), {0, 0, -1}, 1e-6f));
  n.setEulerOrientation({0, 0, 0});
  EXPECT_TRUE(vecNear(n.axisX(), {0, 0, -1}, 1e-6f));  // kept, cannot be derived from a zero row
  EXPECT_TRUE(vecNear(n.axisZ(), {0, 0, 1}, 1e-6f));
}

// Recording renderer that also keeps the matrices it was handed.
class MatrixRecorder : public RecordingRenderer {
 public:
  std::vector<ofMat44> matrices;
  void replaceMatrix(const ofMat44& m) override {
    matrices.push_back(m);
    RecordingRenderer::replaceMatrix(m);
  }
};

ofMat44 rows(std::initializer_list<float> v) {
  ofMat44 m;
  auto it = v.begin();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = *it++;
  return m;
}

// Projection of a 1024 x 768 viewport with a 60 degree field of view, near plane at a hundredth of
// the image-plane distance 665.1075 and far plane 20000, worked by hand: cot 30 = 1.7320508 (times
// 768 / 1024 across), -(f + n) / (f - n) and -2fn / (f - n), -1 carrying -z into w.
const ofMat44 kViewerProjection = rows({1.2990381f, 0, 0, 0,    //
                                        0, 1.7320508f, 0, 0,    //
                                        0, 0, -1.0006653f, -1,  //
                                        0, 0, -13.306575f, 0});

class CameraCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = std::make_shared<MatrixRecorder>();
    ofInstallRenderer(rec);
    rec->clear();
  }
  void TearDown() override { ofActiveRenderer().reset(); }
  std::shared_ptr<MatrixRecorder> rec;
};

TEST_F(CameraCalls, MarkerDrawsCubeThenAxisTriad) {
  ofNode n;
  n.drawMarker();
  EXPECT_EQ(rec->lastMeshVertices, 24u);  // the cube's mesh
  const auto segments = rec->named("drawSegment");
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0], "drawSegment(0,0,0,20,0,0)");
  EXPECT_EQ(segments[1], "drawSegment(0,0,0,0,20,0)");
  EXPECT_EQ(segments[2], "drawSegment(0,0,0,0,0,20)");
  size_t firstMesh = rec->calls.size(), firstSegment = rec->calls.size();
  for (size_t i = 0; i < rec->calls.size(); ++i) {
    const std::string& c = rec->calls[i];
    if (firstMesh == rec->calls.size() && (c.rfind("drawMesh(", 0) == 0 || c.rfind("drawVertexData(", 0) == 0))
      firstMesh = i;
    if (firstSegment == rec->calls.size() && c.rfind("drawSegment(", 0) == 0) firstSegment = i;
  }
  EXPECT_LT(firstMesh, firstSegment);
}

TEST_F(CameraCalls, BeginCameraCallsInOrder) {
  ofCamera cam;
  cam.setNodePosition(0, 0, 2000);
  cam.setFarPlane(20000);
  cam.beginCamera(ofRectangle(10, 20, 1024, 768));
  const std::vector<std::string> expected = {
      "pushView()",      "setHandedness(1)",   "setMatrixTarget(1)", "resetMatrix()",
      "replaceMatrix()", "setMatrixTarget(0)", "replaceMatrix()",    "setViewport(10,20,1024,768,1)",
  };
  EXPECT_EQ(rec->calls, expected);
  ASSERT_EQ(rec->matrices.size(), 2u);
  EXPECT_TRUE(matNear(rec->matrices[0], kViewerProjection, 1e-4f));
  // The view: the camera's position taken back to the origin, nothing turned.
  EXPECT_TRUE(matNear(rec->matrices[1], rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -2000, 1}), 0.0f));
  EXPECT_TRUE(cam.isActive());
}

TEST_F(CameraCalls, ViewIsPushedAndPoppedOnce) {
  ofCamera cam;
  const ofRectangle vp(0, 0, 1024, 768);
  cam.beginCamera(vp);
  cam.beginCamera(vp);
  EXPECT_EQ(rec->count("pushView"), 1);
  EXPECT_EQ(rec->count("replaceMatrix"), 4);  // matrices are re-applied without a second push
  cam.endCamera();
  EXPECT_FALSE(cam.isActive());
  cam.endCamera();
  EXPECT_EQ(rec->count("popView"), 1);
}

TEST_F(CameraCalls, EndCameraWhenIdleDoesNothing) {
  ofCamera cam;
  cam.endCamera();
  EXPECT_TRUE(rec->calls.empty());
}

TEST(Camera, Defaults) {
  const ofCamera cam;
  EXPECT_EQ(cam.getFieldOfView(), 60.0f);
  EXPECT_EQ(cam.getNearPlane(), 0.0f);
  EXPECT_EQ(cam.getFarPlane(), 0.0f);
  EXPECT_FALSE(cam.isActive());
}

TEST(Camera, ImagePlaneDistance) {
  const ofCamera cam;
  EXPECT_NEAR(cam.imagePlaneDistance(ofRectangle(0, 0, 1024, 768)), 665.108f, 1e-3f);
  EXPECT_NEAR(cam.imagePlaneDistance(ofRectangle(0, 0, 640, 480)), 415.692f, 1e-3f);
}

struct ClipCase {
  const char* name;
  float farSet;
  float expectNear, expectFar;
};
const float kD768 = 768.0f / (2.0f * std::tan(30.0f * 3.14159265f / 180.0f));
const ClipCase kClips[] = {
    {"far set: near derived", 20000, kD768 / 100, 20000},
    {"nothing set: both derived", 0, kD768 / 100, kD768 * 10},
};

TEST(Camera, ClipPlanesDerivedOnceFromTheFirstViewport) {
  for (const auto& c : kClips) {
    SCOPED_TRACE(c.name);
    ofCamera cam;
    cam.setFarPlane(c.farSet);
    cam.beginCamera(ofRectangle(0, 0, 1024, 768));
    EXPECT_NEAR(cam.getNearPlane(), c.expectNear, 1e-4f);
    EXPECT_NEAR(cam.getFarPlane(), c.expectFar, 1e-2f);
    cam.beginCamera(ofRectangle(0, 0, 640, 480));  // a later, smaller viewport keeps them
    EXPECT_NEAR(cam.getNearPlane(), c.expectNear, 1e-4f);
    EXPECT_NEAR(cam.getFarPlane(), c.expectFar, 1e-2f);
    cam.endCamera();
  }
}

TEST(Camera, ProjectionUsesViewportAspectAndPlanes) {
  ofCamera cam;
  cam.setFarPlane(20000);
  cam.computeClipPlanes(ofRectangle(0, 0, 1024, 768));
  const ofMat44 p = cam.projectionMatrix(ofRectangle(0, 0, 1024, 768));
  EXPECT_TRUE(matNear(p, kViewerProjection, 1e-4f));
  // What it does to points (divided by w = -z): the near plane's top-right corner goes to
  // (1, 1, -1) and a point on the far plane to depth +1.
  const float n = kD768 / 100, tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
  EXPECT_TRUE(vecNear(p.transformPoint({tanHalf * n * 1024 / 768, tanHalf * n, -n}), {1, 1, -1}, 1e-4f));
  EXPECT_NEAR(p.transformPoint({0, 0, -20000}).z, 1.0f, 1e-4f);
  // Half as wide a viewport halves the aspect: x is spread twice as much.
  EXPECT_NEAR(cam.projectionMatrix(ofRectangle(0, 0, 512, 768)).m[0][0], 2 * 1.2990381f, 1e-5f);
}

// An empty viewport (the first frame can come before the window has a size) gives no distance to
// derive the clip planes from: they stay 0, and the next beginCamera with a real viewport works
// them out.
TEST_F(CameraCalls, EmptyFirstViewportLeavesTheClipPlanesForLater) {
  ofCamera cam;
  cam.beginCamera(ofRectangle());
  EXPECT_EQ(cam.getNearPlane(), 0.0f);
  EXPECT_EQ(cam.getFarPlane(), 0.0f);
  cam.beginCamera(ofRectangle(0, 0, 1024, 768));
  EXPECT_NEAR(cam.getNearPlane(), kD768 / 100, 1e-4f);
  EXPECT_NEAR(cam.getFarPlane(), kD768 * 10, 1e-2f);
  cam.endCamera();
}

}  // namespace
