// Draws one text as the viewer's information line draws it, in a 1024 x 40 window over black, and
// writes the line's band (the bottom 17 rows, top row first) as a binary PPM. The end-to-end scripts
// compare it with the band the viewer shows. Usage: e2e_text_line TEXT OUT.ppm
#include <GL/glew.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofGraphics.h"
#include "ofInfoLine.h"

namespace {

class TextApp : public ofBaseApp {
 public:
  TextApp(std::string text, std::string out) : text(std::move(text)), out(std::move(out)) {}
  void draw() override {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const int w = ofWindowWidth(), h = ofWindowHeight();
    ofInfoLine::drawText(text, w, h);
    const int band = ofInfoLine::kBarHeight;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * band * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, band, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());  // the back buffer, bottom row first
    FILE* f = std::fopen(out.c_str(), "wb");
    if (f == nullptr) ofExitApp(1);
    std::fprintf(f, "P6\n%d %d\n255\n", w, band);
    for (int row = band - 1; row >= 0; --row) std::fwrite(&rgb[static_cast<size_t>(row) * w * 3], 1, w * 3, f);
    ofExitApp(std::fclose(f) == 0 ? 0 : 1);
  }

 private:
  std::string text, out;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: e2e_text_line TEXT OUT.ppm\n");
    return 2;
  }
  ofAppGlutWindow window;
  ofSetupWindow(&window, 1024, 40, WINDOW_MODE_WINDOW);
  ofRunApplication(new TextApp(argv[1], argv[2]));
  return 0;
}
