// A window program whose application reports its lifecycle on standard output: "setup" once,
// "frame" at the first draw, "exit" from its exit, "destroyed" from its destructor. Given a status,
// the application ends the process itself with exit(status) from its first draw, as a program does
// on a failure it meets after its window opened. Given "return" and a status, it only opens the
// window and returns the status from main, as a test program with a window does.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"

namespace {

struct LifecycleApp : ofBaseApp {
  bool drawn = false;
  int failStatus = -1;  // >= 0: exit with it from the first draw
  ~LifecycleApp() override {
    std::printf("destroyed\n");
    std::fflush(stdout);
  }
  void setup() override {
    std::printf("setup\n");
    std::fflush(stdout);
  }
  void draw() override {
    if (!drawn) std::printf("frame\n");
    std::fflush(stdout);
    drawn = true;
    if (failStatus >= 0) std::exit(failStatus);
  }
  void exit() override {
    std::printf("exit\n");
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ofAppGlutWindow window;
  ofSetupWindow(&window, 1024, 768, WINDOW_MODE_WINDOW);
  if (argc > 2 && std::string(argv[1]) == "return") return std::atoi(argv[2]);
  auto* app = new LifecycleApp();
  if (argc > 1) app->failStatus = std::atoi(argv[1]);
  ofRunApplication(app);
  return 3;  // never reached: the process ends through exit(0)
}
