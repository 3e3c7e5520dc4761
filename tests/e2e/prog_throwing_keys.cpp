// A window program whose key handlers throw: with the argument "app" the application's keyPressed
// throws, with "listener" a listener of the key-pressed event does. It prints "frame" at its first
// draw; Esc must still end it with status 0.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofEvents.h"

namespace {

struct ThrowingKeyApp : ofBaseApp {
  bool appThrows = false;
  bool drawn = false;
  void draw() override {
    if (!drawn) std::printf("frame\n");
    std::fflush(stdout);
    drawn = true;
  }
  void keyPressed(int key) override {
    if (appThrows) throw std::runtime_error("application key handler failed on " + std::to_string(key));
  }
};

struct ThrowingKeyListener {
  void onKey(ofKeyEventArgs& a) { throw std::runtime_error("key listener failed on " + std::to_string(a.key)); }
};

}  // namespace

int main(int argc, char** argv) {
  const bool listener = argc > 1 && std::strcmp(argv[1], "listener") == 0;
  static ThrowingKeyListener thrower;
  if (listener) ofSubscribe(ofGetEventHub().onKeyPressed, &thrower, &ThrowingKeyListener::onKey);
  ofAppGlutWindow window;
  ofSetupWindow(&window, 1024, 768, WINDOW_MODE_WINDOW);
  auto* app = new ThrowingKeyApp();
  app->appThrows = !listener;
  ofRunApplication(app);
  return 3;  // never reached: the process ends through exit(0)
}
