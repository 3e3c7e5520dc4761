/*
 * Turns the key table into lines of text and, while the panel is visible, draws them over a dark
 * translucent box in the middle of the window. The box is sized from the longest line and the
 * number of lines, so a new row in the table needs no change here.
 */
#include "ofHelpOverlay.h"

#include <algorithm>

#include "ofBitmapFont.h"
#include "ofGraphics.h"
#include "ofStyle.h"
#include "ofViewerKeys.h"
#include "ofViewerLayout.h"

const std::vector<std::string>& ofHelpOverlay::lines() {
  // Made on the first call and kept, so draw does not build the strings again each frame.
  static const std::vector<std::string> text = [] {
    std::vector<std::string> made;
    for (const ofViewerKeyRow& row : ofViewerKeyRows()) made.push_back(ofViewerKeyLine(row));
    return made;
  }();
  return text;
}

void ofHelpOverlay::draw(int windowWidth, int windowHeight) const {
  if (!visible) return;
  const auto& text = lines();
  std::size_t longest = 0;
  for (const auto& l : text) longest = std::max(longest, l.size());
  const int lineHeight = ofBitmapGlyphBatch::kGlyphHeight + ofViewerLayout::kHelpLineGap;
  const float w = static_cast<float>(longest * ofBitmapGlyphBatch::kGlyphWidth) + 2 * ofViewerLayout::kHelpMarginX;
  const float h = static_cast<float>(text.size() * lineHeight) + 2 * ofViewerLayout::kHelpMarginY;
  // In a window smaller than the panel these turn negative, and the panel is cut equally on both
  // sides.
  const float x = (static_cast<float>(windowWidth) - w) / 2, y = (static_cast<float>(windowHeight) - h) / 2;
  ofBeginWindowOverlay();
  ofFillRect(x, y, w, h, ofRgbaFloat{0, 0, 0, 0.75f});
  ofStyle& style = ofCurrentStyle();
  const int mode = style.bitmapTextMode;
  ofSetBitmapTextMode(BITMAP_TEXT_SCREEN);
  ofSetDrawColor(255, 255, 255);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The pen lies 8 pixels below the glyph cell's top.
    ofDrawBitmapText(text[i], x + ofViewerLayout::kHelpMarginX,
                     y + ofViewerLayout::kHelpMarginY + 8 + static_cast<float>(i * lineHeight), 0);
  }
  ofSetBitmapTextMode(mode);
  ofEndWindowOverlay();
}
