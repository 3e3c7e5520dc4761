// Test program for the orbit end-to-end script: draws a floor grid and axes through an orbit camera
// placed like the viewer's. Key 'p' prints the camera's state as one line on standard output:
// "camera <x> <y> <z> distance <d> fps <frames per second> updates <n> moving <0|1>", where n counts
// the frame updates so far (a script waits on it instead of on the clock) and moving is 1 while a
// drag is held or a released drag still coasts.
#include <cstdio>

#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofEasyCam.h"
#include "ofGraphics.h"

namespace {

class OrbitApp : public ofBaseApp {
 public:
  void setup() override {
    cam.setOrbitDistance(2000);
    cam.setFarPlane(20000);
  }
  void update() override { ++updates; }
  void draw() override {
    cam.beginCamera(ofCurrentViewport());
    ofRotateAboutX(20);
    ofPushTransform();
    ofTranslateBy(0, -500, 0);
    ofRotateAbout(90, 0, 0, 1);
    ofDrawGridLines(800, 10, false);
    ofPopTransform();
    ofDrawAxisTriad(600);
    ofSetDrawColor(255, 255, 255);
    ofDrawCube(150);
    cam.endCamera();
  }
  void keyPressed(int key) override {
    if (key != 'p') return;
    const ofVector3 p = cam.nodePosition();
    const bool moving = cam.isDragging() || (cam.isCoasting() && (cam.isRotating() || cam.isPanning()));
    std::printf("camera %.3f %.3f %.3f distance %.3f fps %.1f updates %ld moving %d\n", p.x, p.y, p.z,
                cam.orbitDistance(), ofGetFrameRate(), updates, moving ? 1 : 0);
    std::fflush(stdout);
  }

 private:
  ofEasyCam cam;
  long updates = 0;  // frame updates so far
};

}  // namespace

int main() {
  ofAppGlutWindow window;
  ofSetupWindow(&window, 1024, 768, 0 /* WINDOW_MODE_WINDOW */);
  ofRunApplication(new OrbitApp());
  return 0;
}
