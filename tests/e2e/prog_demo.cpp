// Demo scene for the end-to-end script: the viewer's background gradient, a floor grid and the axis
// triad, drawn through the runtime's frame loop under the default screen set-up. Once three frames
// have been shown it prints "frames shown 3" on standard output. Esc ends it.
#include <cstdio>

#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofGraphics.h"

namespace {

class DemoApp : public ofBaseApp {
 public:
  void update() override {
    // Updates come between frames: by now ofGetFrameNum() frames have been drawn and swapped.
    if (announced || ofGetFrameNum() < 3) return;
    std::printf("frames shown %d\n", ofGetFrameNum());
    std::fflush(stdout);
    announced = true;
  }
  void draw() override {
    ofDrawBackgroundGradient(ofColors::gray, ofColors::black, GRADIENT_CIRCULAR);
    ofPushTransform();
    ofTranslateBy(512.0f, 384.0f, 0.0f);
    ofRotateAboutX(-20.0f);
    ofRotateAbout(-35.0f, 0.0f, 1.0f, 0.0f);
    ofScaleBy(0.3f, -0.3f, 0.3f);  // y up on screen
    ofPushTransform();
    ofRotateAbout(90.0f, 0.0f, 0.0f, 1.0f);  // the grid's plane x = 0 becomes the floor
    ofSetDrawColor(255, 255, 255);
    ofDrawGridLines(800.0f, 10.0f, false);
    ofPopTransform();
    ofDrawAxisTriad(600.0f);
    ofPopTransform();
  }

 private:
  bool announced = false;
};

}  // namespace

int main() {
  ofAppGlutWindow window;
  ofSetupWindow(&window, 1024, 768, WINDOW_MODE_WINDOW);
  ofRunApplication(new DemoApp());
  return 0;
}
