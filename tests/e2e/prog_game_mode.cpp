// Asks for game mode at a size the screen cannot switch to, then reports on standard output
// that start-up went on, and ends with status 0.
#include <cstdio>
#include <cstdlib>

#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"

int main(int argc, char** argv) {
  int w = argc > 2 ? std::atoi(argv[1]) : 1023;
  int h = argc > 2 ? std::atoi(argv[2]) : 767;
  ofAppGlutWindow window;
  ofSetupWindow(&window, w, h, WINDOW_MODE_GAME);
  std::printf("continued: mode %d\n", ofGetWindowMode());
  window.toggleFullscreen();  // ignored in game mode
  std::printf("after toggle: mode %d\n", ofGetWindowMode());
  std::fflush(stdout);
  return 0;
}
