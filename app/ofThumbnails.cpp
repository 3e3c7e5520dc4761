/*
 * Works out where the thumbnails lie in a window, labels them, turns raw depth into grey levels
 * and reads the picture's pixel under the pointer. Placement starts from the layout's fixed boxes,
 * which are multiplied by one scale, so the resulting rectangles are in the window pixels that the
 * pointer reading expects. The grey ramp takes two passes over the depth, because a level can only
 * be worked out once the range of the readings is known. No state is kept here between calls.
 */
#include "ofThumbnails.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ofBitmapFont.h"
#include "ofGraphics.h"
#include "ofStyle.h"

// The smaller ratio wins, so that the boxes keep their shape and fit both ways: a 512 x 768 window
// gives ratios 0.5 and 1 and so half of kThumbnailScale. A negative size counts as 0 and gives
// scale 0.
float ofThumbnailScale(int windowWidth, int windowHeight) {
  const float byWidth = static_cast<float>(std::max(windowWidth, 0)) / ofViewerLayout::kWindowWidth;
  const float byHeight = static_cast<float>(std::max(windowHeight, 0)) / ofViewerLayout::kWindowHeight;
  return ofViewerLayout::kThumbnailScale * std::min(byWidth, byHeight);
}

ofRectangle ofThumbnailOnScreen(ofViewerLayout::Thumbnail t, int windowWidth, int windowHeight) {
  const float s = ofThumbnailScale(windowWidth, windowHeight);
  const ofRectangle b = ofViewerLayout::thumbnailDrawn(t);
  return ofRectangle(b.x * s, b.y * s, b.width * s, b.height * s);
}

const char* ofThumbnailLabel(ofViewerLayout::Thumbnail t, bool infrared) {
  switch (t) {
    case ofViewerLayout::DEPTH_PICTURE: return "depth";
    case ofViewerLayout::RAW_DEPTH: return "raw depth";
    default: return infrared ? "infrared" : "colour";
  }
}

void ofDrawThumbnailLabel(const std::string& label, const ofRectangle& r) {
  const float w = static_cast<float>(label.size() * ofBitmapGlyphBatch::kGlyphWidth) + 4;
  const float h = static_cast<float>(ofBitmapGlyphBatch::kGlyphHeight) + 2;
  if (label.empty() || w > r.width || h > r.height) return;  // a thumbnail too small for it goes without
  const float x = r.x + r.width - w, y = r.y + r.height - h;
  ofBeginWindowOverlay();
  ofFillRect(x, y, w, h, ofRgbaFloat{0, 0, 0, 0.6f});
  // The text mode is noted before it is changed and put back after the text; the draw colour is
  // left white instead.
  ofStyle& style = ofCurrentStyle();
  const int mode = style.bitmapTextMode;
  ofSetBitmapTextMode(BITMAP_TEXT_SCREEN);
  ofSetDrawColor(230, 230, 230);
  // The pen lies 8 pixels below the glyph cell's top.
  ofDrawBitmapText(label, x + 2, y + 1 + 8, 0);
  ofSetDrawColor(255, 255, 255);
  ofSetBitmapTextMode(mode);
  ofEndWindowOverlay();
}

// With readings spanning 500 to 1500, depth 1000 gives at = 500 and span = 1000, so (192 * 500 +
// 500) / 1000 = 96 is taken off 240 and the level is 144.
int ofDepthGreyLevel(int d, int nearMm, int farMm) {
  if (d <= 0) return 0;
  // A range of a single depth would make the division below one by 0.
  if (farMm <= nearMm) return kRampNear;
  const int at = std::clamp(d, nearMm, farMm) - nearMm;
  // Rounded to the nearest level.
  const long span = static_cast<long>(farMm - nearMm);
  return kRampNear - static_cast<int>((static_cast<long>(kRampNear - kRampFar) * at + span / 2) / span);
}

void ofDepthGreyRamp(const ofPixels16& raw, ofPixels& grey) {
  const int w = raw.getWidth(), h = raw.getHeight();
  if (!raw.isAllocated() || w <= 0 || h <= 0 || raw.channelCount() < 1) {
    grey.release();
    return;
  }
  if (!grey.isAllocated() || grey.getWidth() != w || grey.getHeight() != h || grey.channelCount() != 1) {
    grey.allocate(w, h, 1);
  }
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const std::size_t stride = static_cast<std::size_t>(raw.channelCount());
  const uint16_t* in = raw.getPixels();
  // The range starts inside out, so that the first reading sets both ends. Without readings it
  // stays so, but then each pixel is 0 and turns black before the range is looked at.
  uint16_t lo = 0xFFFF, hi = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const uint16_t d = in[i * stride];
    if (d == 0) continue;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  uint8_t* out = grey.getPixels();
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(ofDepthGreyLevel(in[i * stride], lo, hi));
}

std::string ofReadThumbnailPicture(int mx, int my, const ofRectangle& r, const ofPixels& picture, bool infrared) {
  const int w = picture.getWidth(), h = picture.getHeight();
  if (!picture.isAllocated() || w <= 0 || h <= 0 || r.width <= 0 || r.height <= 0) return "";
  // The pixel's centre, in the picture's pixels.
  const float fx = (static_cast<float>(mx) + 0.5f - r.x) / r.width;
  const float fy = (static_cast<float>(my) + 0.5f - r.y) / r.height;
  // The test is negated so that a NaN fails it too.
  if (!(fx >= 0 && fx < 1 && fy >= 0 && fy < 1)) return "";
  // Window pixel 80 over a thumbnail 160 wide at x 0 gives fx = 80.5 / 160, which in a picture 640
  // wide is pixel 322. The min keeps a product rounded up to w inside the picture.
  const int px = std::min(w - 1, static_cast<int>(fx * static_cast<float>(w)));
  const int py = std::min(h - 1, static_cast<int>(fy * static_cast<float>(h)));
  const ofRgbaByte c = picture.colorAt(px, py);
  const std::string at = " at " + std::to_string(px) + ", " + std::to_string(py);
  if (infrared || picture.channelCount() == 1) return "infrared " + std::to_string(c.r) + at;
  return "colour " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + at;
}
