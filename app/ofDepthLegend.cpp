#include "ofDepthLegend.h"

#include <algorithm>
#include <cmath>

#include "ofBitmapFont.h"
#include "ofCloudStyle.h"
#include "ofGraphics.h"
#include "ofStyle.h"

namespace {

constexpr float kBarWidth = 14;
constexpr float kBarRight = 12;      // from the window's right edge
constexpr float kBarTop = 64;        // below the messages' first band
constexpr float kBarBottomGap = 60;  // above the window's bottom (the information line)
constexpr int kSegments = 64;

void text(const std::string& t, float rightX, float penY) {
  const float x = rightX - static_cast<float>(t.size() * ofBitmapGlyphBatch::kGlyphWidth);
  ofFillRect(x - 2, penY - 10, static_cast<float>(t.size() * ofBitmapGlyphBatch::kGlyphWidth) + 4, 14,
             ofRgbaFloat{0, 0, 0, 0.6f});
  ofSetDrawColor(230, 230, 230);
  ofDrawBitmapText(t, x, penY, 0);
}

}  // namespace

ofRectangle ofDepthLegendBar(int windowWidth, int windowHeight) {
  const float h = std::max(0.0f, static_cast<float>(windowHeight) - kBarTop - kBarBottomGap);
  return ofRectangle(static_cast<float>(windowWidth) - kBarRight - kBarWidth, kBarTop, kBarWidth, h);
}

bool ofDepthLegendShown(const ofDepthLegendState& state, const ofCloudStyle& style) {
  return state.depthColours || style.hasNearLimit() || style.hasFarLimit();
}

std::string ofDepthLegendEndText(float mm, bool hasRange) {
  if (!hasRange) return "";
  return std::to_string(static_cast<long>(std::lround(mm))) + " mm";
}

void ofDrawDepthLegend(const ofDepthLegendState& s, int windowWidth, int windowHeight) {
  const ofRectangle bar = ofDepthLegendBar(windowWidth, windowHeight);
  if (bar.height < 40) return;
  const bool hasRange = s.farthestMm > 0;
  ofBeginWindowOverlay();
  ofStyle& style = ofCurrentStyle();
  const int mode = style.bitmapTextMode;
  ofSetBitmapTextMode(BITMAP_TEXT_SCREEN);
  if (s.depthColours) {
    // Top (far) to bottom (near).
    const float seg = bar.height / kSegments;
    for (int i = 0; i < kSegments; ++i) {
      const float t = (static_cast<float>(i) + 0.5f) / kSegments;  // 0 at the top
      ofFillRect(bar.x, bar.y + seg * static_cast<float>(i), bar.width, seg + 1, ofCloudColourMap(t));
    }
    const float left = bar.x - 4;
    text(ofDepthLegendEndText(s.farthestMm, hasRange), left, bar.y + 9);
    text(ofDepthLegendEndText(s.nearestMm, hasRange), left, bar.y + bar.height);
  }
  const float right = static_cast<float>(windowWidth) - 4;
  text(s.farText, right, bar.y - 8);
  text(s.nearText, right, bar.y + bar.height + 18);
  ofSetDrawColor(255, 255, 255);
  ofSetBitmapTextMode(mode);
  ofEndWindowOverlay();
}
