// Draw on demand in the real window and frame loop, with the viewer's rule for asking for a frame
// (a new sensor frame, an orbit camera that is dragged, coasts or moved): loop turns keep updating
// but draw only when something changed; without draw on demand every turn draws.
#include <GL/glew.h>
// GLEW first: it must precede gl.h, which freeglut includes.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "GlTestWindow.h"
#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofEasyCam.h"
#include "ofEvents.h"
#include "ofGraphics.h"
#include "ofRedrawWatch.h"
#include "ofRuntimeInternal.h"

namespace {

// What the viewer does each frame, reduced to what decides the drawing: a frame counter standing in
// for the sensor's, the orbit camera, and the watch that asks for frames.
struct OnDemandViewer {
  ofEasyCam cam;
  ofRedrawWatch watch;
  uint64_t sensorFrames = 0;
  int updates = 0;
  int draws = 0;
  void onUpdate(ofEventArgs&) {
    ++updates;
    if (watch.needsFrame(sensorFrames, cam)) ofRequestRedraw();
  }
  void onDraw(ofEventArgs&) {
    ++draws;
    cam.beginCamera(ofCurrentViewport());  // the camera learns its viewport as the viewer's draw shows it
    cam.endCamera();
  }
};

class DrawOnDemandGl : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    window = dynamic_cast<ofAppGlutWindow*>(ofGetWindowPtr());
    ASSERT_NE(window, nullptr);
    window->installCallbacks();
    ofSubscribe(ofGetEventHub().onUpdate, &viewer, &OnDemandViewer::onUpdate);
    ofSubscribe(ofGetEventHub().onDraw, &viewer, &OnDemandViewer::onDraw);
    viewer.cam.setOrbitDistance(2000);
    viewer.cam.setFarPlane(20000);
    ofSetDrawOnDemand(true);
    settle();
  }
  void TearDown() override {
    ofSetDrawOnDemand(false);
    ofUnsubscribe(ofGetEventHub().onUpdate, &viewer, &OnDemandViewer::onUpdate);
    ofUnsubscribe(ofGetEventHub().onDraw, &viewer, &OnDemandViewer::onDraw);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
  }
  // Loop turns until one draws nothing (the switch itself and the first frames draw).
  void settle() {
    for (int i = 0; i < 20; ++i) {
      const int before = viewer.draws;
      ofGlutRunLoopTurn();
      if (viewer.draws == before) return;
    }
    FAIL() << "the loop kept drawing with nothing changing";
  }
  // Draws over n loop turns.
  int drawsOver(int n) {
    const int before = viewer.draws;
    for (int i = 0; i < n; ++i) ofGlutRunLoopTurn();
    return viewer.draws - before;
  }

  ofAppGlutWindow* window = nullptr;
  OnDemandViewer viewer;
};

TEST_F(DrawOnDemandGl, NothingChangingDrawsNothingButUpdatesGoOn) {
  const int updates = viewer.updates;
  const int frames = window->getFrameCount();
  EXPECT_EQ(drawsOver(15), 0);
  EXPECT_EQ(window->getFrameCount(), frames);  // nothing displayed
  EXPECT_EQ(viewer.updates, updates + 15);     // one update every turn
}

TEST_F(DrawOnDemandGl, ANewSensorFrameDrawsOnce) {
  for (int frame = 1; frame <= 3; ++frame) {
    viewer.sensorFrames += 1;
    EXPECT_EQ(drawsOver(1), 1) << "sensor frame " << frame;
    EXPECT_EQ(drawsOver(4), 0) << "after sensor frame " << frame;
  }
}

TEST_F(DrawOnDemandGl, RequestsAndInputDrawOnce) {
  ofRequestRedraw();
  EXPECT_EQ(drawsOver(1), 1);
  EXPECT_EQ(drawsOver(3), 0);
  ofGlutHandleKey('x', true);
  ofGlutHandleKey('x', false);
  EXPECT_EQ(drawsOver(1), 1);
  EXPECT_EQ(drawsOver(3), 0);
}

TEST_F(DrawOnDemandGl, AResizeDrawsTheNextThreeFrames) {
  // The buffers may lag behind a resize: the frames that follow it are drawn too, so the last
  // picture is one drawn at the new size.
  ofGlutHandleReshape(gltest::kWidth, gltest::kHeight);
  EXPECT_EQ(drawsOver(3), 3);
  EXPECT_EQ(drawsOver(5), 0);
}

TEST_F(DrawOnDemandGl, EveryTurnDrawsWhileTheCameraIsDraggedOrCoasts) {
  // A quick left drag to the right, then let go: the camera orbits on and slows down by itself.
  ofGlutHandleMouseButton(GLUT_LEFT_BUTTON, GLUT_DOWN, 512, 384);
  EXPECT_EQ(drawsOver(1), 1);
  for (int x = 532; x <= 612; x += 20) {
    ofGlutHandleMotion(x, 384);
    EXPECT_EQ(drawsOver(1), 1) << "dragged to " << x;
  }
  ofGlutHandleMouseButton(GLUT_LEFT_BUTTON, GLUT_UP, 612, 384);
  ASSERT_EQ(drawsOver(1), 1);
  ASSERT_TRUE(viewer.cam.isCoasting());
  int coastingTurns = 0;
  while (viewer.cam.isCoasting() && coastingTurns < 500) {
    const ofMat44 before = viewer.cam.nodeTransform();
    ASSERT_EQ(drawsOver(1), 1) << "coasting turn " << coastingTurns;
    if (viewer.cam.isCoasting()) {
      EXPECT_NE(viewer.cam.nodeTransform(), before) << "coasting turn " << coastingTurns;
    }
    ++coastingTurns;
  }
  EXPECT_FALSE(viewer.cam.isCoasting());
  EXPECT_GT(coastingTurns, 3);
  // At rest again: at most the turn that sees the last move draws, then nothing.
  EXPECT_LE(drawsOver(1), 1);
  EXPECT_EQ(drawsOver(10), 0);
}

TEST_F(DrawOnDemandGl, WithoutDrawOnDemandEveryTurnDraws) {
  ofSetDrawOnDemand(false);
  EXPECT_FALSE(ofIsDrawOnDemand());
  EXPECT_EQ(drawsOver(10), 10);
  ofSetDrawOnDemand(true);
  EXPECT_TRUE(ofIsDrawOnDemand());
}

}  // namespace
