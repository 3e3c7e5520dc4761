// Bitmap glyph batch: draws characters of the built-in 8 x 13 bitmap font at integer pen positions.
// Main thread only; needs a current GL context and an initialised GLUT.
#pragma once

#include <vector>

// One glyph handed to the batch: the character and its pen position (cell top-left, y down).
struct ofBitmapGlyph {
  char character;
  int x;
  int y;
};

class ofBitmapGlyphBatch {
 public:
  static constexpr int kGlyphWidth = 8;    // pixels per character
  static constexpr int kGlyphHeight = 13;  // pixels per glyph cell

  // Starts a batch of up to `count` characters.
  void begin(int count);
  // Draws `c` with its cell's top-left corner at (x, y) of the current coordinates; each cell
  // spans 8 x 13 window pixels below and right of that point whatever the matrices' scale.
  void add(char c, int x, int y);
  // Ends the batch.
  void end();
  // Glyphs of the last batch, in order (for tests and diagnostics).
  const std::vector<ofBitmapGlyph>& glyphs() const { return added; }

 private:
  std::vector<ofBitmapGlyph> added;
};

// The process-wide glyph batch used by the renderer's bitmap text.
ofBitmapGlyphBatch& ofSharedGlyphBatch();
