// Bitmap glyph batch on freeglut's 8 x 13 bitmap font: each glyph is placed at the projected pen
// position and drawn as a window-aligned bitmap.
#include "ofBitmapFont.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

namespace {
// freeglut's 8 x 13 font draws from a baseline 2 pixels above the bottom of its 13-row cell.
constexpr float kBaselineDrop = 11.0f;
}  // namespace

void ofBitmapGlyphBatch::begin(int count) {
  added.clear();
  if (count > 0) added.reserve(static_cast<size_t>(count));
}

void ofBitmapGlyphBatch::add(char c, int x, int y) {
  added.push_back({c, x, y});
  glRasterPos2i(x, y);
  // Move from the cell's top-left corner down to the glyph baseline, in window pixels.
  glBitmap(0, 0, 0.0f, 0.0f, 0.0f, -kBaselineDrop, nullptr);
  glutBitmapCharacter(GLUT_BITMAP_8_BY_13, static_cast<unsigned char>(c));
}

void ofBitmapGlyphBatch::end() {}

ofBitmapGlyphBatch& ofSharedGlyphBatch() {
  static auto* batch = new ofBitmapGlyphBatch();  // never destroyed: text may be drawn during exit
  return *batch;
}
