// A window program whose application reports its lifecycle on standard output: "setup" once,
// "frame" at the first draw, "exit" from its exit, "destroyed" from its destructor.
#include <cstdio>

#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"

namespace {

struct LifecycleApp : ofBaseApp {
  bool drawn = false;
  ~LifecycleApp() override { std::printf("destroyed\n"); std::fflush(stdout); }
  void setup() override { std::printf("setup\n"); std::fflush(stdout); }
  void draw() override {
    if (!drawn) std::printf("frame\n");
    std::fflush(stdout);
    drawn = true;
  }
  void exit() override { std::printf("exit\n"); std::fflush(stdout); }
};

}  // namespace

int main() {
  ofAppGlutWindow window;
  ofSetupWindow(&window, 1024, 768, WINDOW_MODE_WINDOW);
  ofRunApplication(new LifecycleApp());
  return 3;  // never reached: the process ends through exit(0)
}
