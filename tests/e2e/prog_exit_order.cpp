// A window program that uses the drawing state while the process ends, to show that what the exit
// handler and the application's destruction reach is still alive then (run it under ASan). With
// "style" its exit() saves, changes and restores the style; with "renderer" its destructor draws
// through the current renderer. It ends itself with ofTerminateApp after three frames. With
// "end-loop" it ends the frame loop instead, with ofEndLoop(7) (then ofEndLoop(9), which must not
// count), and returns from main what ofRunApplication gives back. Lines on standard output:
// "frames 3", then "exit restored colour <r> <g> <b>" or "destroyed with renderer <type>"; with
// "end-loop", "exit after <n> draws in a <w>x<h> window" and "ofRunApplication returned <status>"
// before the destruction's line.
#include <cstdio>
#include <cstring>
#include <string>

#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofBaseRenderer.h"
#include "ofGraphics.h"

namespace {

struct ExitOrderApp : ofBaseApp {
  bool probeStyle = false;
  bool endLoop = false;
  int draws = 0;
  ~ExitOrderApp() override {
    if (probeStyle) return;
    auto& renderer = ofActiveRenderer();
    if (!renderer) return;
    renderer->setDrawColorRGBA(10, 20, 30, 255);
    std::printf("destroyed with renderer %s\n", renderer->getRendererType().c_str());
    std::fflush(stdout);
  }
  void draw() override {
    ++draws;
    ofSaveStyle();  // the style history is first used during the run
    ofSetDrawColor(255, 0, 0);
    ofDrawSegment(0, 0, 0, 100, 100, 0);
    ofRestoreStyle();
  }
  void update() override {
    if (ofGetFrameNum() < 3) return;
    std::printf("frames %d\n", ofGetFrameNum());
    std::fflush(stdout);
    if (!endLoop) {
      ofTerminateApp();
      return;
    }
    ofEndLoop(7);
    ofEndLoop(9);
  }
  void exit() override {
    if (endLoop) {
      std::printf("exit after %d draws in a %dx%d window\n", draws, ofWindowWidth(), ofWindowHeight());
      std::fflush(stdout);
    }
    if (!probeStyle) return;
    ofSetDrawColor(1, 2, 3);
    ofSaveStyle();
    ofSetDrawColor(200, 100, 50);
    ofRestoreStyle();
    const ofRgbaByte& c = ofCurrentStyle().drawColor;
    std::printf("exit restored colour %d %d %d\n", int(c.r), int(c.g), int(c.b));
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ofAppGlutWindow window;
  ofSetupWindow(&window, 1024, 768, WINDOW_MODE_WINDOW);
  auto* app = new ExitOrderApp();
  app->probeStyle = argc > 1 && std::strcmp(argv[1], "style") == 0;
  app->endLoop = argc > 1 && std::strcmp(argv[1], "end-loop") == 0;
  const int status = ofRunApplication(app);
  if (!app->endLoop) return 3;  // never reached: the process ends through exit(0)
  std::printf("ofRunApplication returned %d\n", status);
  std::fflush(stdout);
  return status;
}
