// The information line's band in a real window: drawn over a scene, it hides what lies behind it,
// and its text is drawn on it.
#include <GL/glew.h>

#include <string>
#include <vector>

#include "GlTestWindow.h"
#include "ofBaseRenderer.h"
#include "ofGraphics.h"
#include "ofInfoLine.h"

namespace {

using gltest::Rgb;

class InfoLineGl : public GlTest {};

// What may lie behind the band after an orbit: the grid's light lines, a white point of the cloud.
struct BehindCase {
  const char* name;
  Rgb colour;
};
const BehindCase kBehind[] = {
    {"white", {255, 255, 255}},
    {"grid grey", {160, 160, 160}},
    {"bright red", {255, 0, 0}},
};

TEST_F(InfoLineGl, BandHidesWhatLiesBehindIt) {
  const int top = gltest::kHeight - ofInfoLine::kBarHeight;
  for (const BehindCase& c : kBehind) {
    SCOPED_TRACE(c.name);
    gltest::resetFrame();
    // Lines crossing the band, every other row, as the grid's lines cross it.
    ofSetDrawColor(c.colour.r, c.colour.g, c.colour.b);
    for (int y = top - 4; y < gltest::kHeight; y += 2) {
      ofActiveRenderer()->drawRect(0, static_cast<float>(y), 0, gltest::kWidth, 1);
    }
    ASSERT_EQ(gltest::readPixel(600, top + 4), c.colour) << "the lines behind the band are not drawn";
    ofInfoLine::drawText("demo.oni | colour 640x480", gltest::kWidth, gltest::kHeight);
    // Right of the text the band holds no glyph: every pixel is the band's own black.
    const std::vector<Rgb> band = gltest::readBlock(400, top, gltest::kWidth - 400, ofInfoLine::kBarHeight);
    int showing = 0;
    for (const Rgb& p : band) showing += !(p == Rgb{0, 0, 0});
    EXPECT_EQ(showing, 0) << "pixels of the band show what lies behind it, e.g. " << gltest::readPixel(600, top + 4);
    // The text is drawn on the band (white glyphs), and above the band the lines stay.
    EXPECT_GT(gltest::countLit(0, top, 300, ofInfoLine::kBarHeight), 50);
    EXPECT_EQ(gltest::readPixel(600, top - 4), c.colour);
  }
}

}  // namespace
