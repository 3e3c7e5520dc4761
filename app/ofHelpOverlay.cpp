#include "ofHelpOverlay.h"

#include <algorithm>

#include "ofBitmapFont.h"
#include "ofGraphics.h"
#include "ofStyle.h"

const std::vector<std::string>& ofHelpOverlay::lines() {
  static const std::vector<std::string> text = {
      "h          this help",
      "f          window / full screen",
      "i          colour / infrared picture",
      "d          depth thumbnail: red channel / coloured depth",
      "o          information line on / off",
      "l          information line to the log",
      "r          record to an ONI file / stop",
      "p          point cloud to a PLY file",
      "s          window to a PNG file",
      "space      pause / play (recordings)",
      ", .        one frame back / forward (recordings)",
      "Home       first frame (recordings)",
      "[ ]        half / double speed, 1/8x to 8x (recordings)",
      "Esc        quit",
      "left drag  orbit (near the edge: roll)",
      "right drag dolly; middle drag or m + drag: pan",
      "double click  first view",
  };
  return text;
}

void ofHelpOverlay::draw(int windowWidth, int windowHeight) const {
  if (!visible) return;
  const auto& text = lines();
  std::size_t longest = 0;
  for (const auto& l : text) longest = std::max(longest, l.size());
  const int lineHeight = ofBitmapGlyphBatch::kGlyphHeight + 3;
  const float w = static_cast<float>(longest * ofBitmapGlyphBatch::kGlyphWidth + 24);
  const float h = static_cast<float>(text.size() * lineHeight + 20);
  const float x = (static_cast<float>(windowWidth) - w) / 2, y = (static_cast<float>(windowHeight) - h) / 2;
  ofBeginWindowOverlay();
  ofFillRect(x, y, w, h, ofRgbaFloat{0, 0, 0, 0.75f});
  ofStyle& style = ofCurrentStyle();
  const int mode = style.bitmapTextMode;
  ofSetBitmapTextMode(BITMAP_TEXT_SCREEN);
  ofSetDrawColor(255, 255, 255);
  for (std::size_t i = 0; i < text.size(); ++i) {
    ofDrawBitmapText(text[i], x + 12, y + 10 + 8 + static_cast<float>(i * lineHeight), 0);
  }
  ofSetBitmapTextMode(mode);
  ofEndWindowOverlay();
}
