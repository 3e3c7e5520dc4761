// Program entry: opens the 1024 x 768 window and runs the application until Esc or window close.
#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"

int main() {
  ofAppGlutWindow window;
  ofSetupWindow(&window, 1024, 768, WINDOW_MODE_WINDOW);
  ofRunApplication(new ofBaseApp());  // does not return: the process ends through exit(0)
  return 0;
}
