/*
 * Draws the depth legend and turns a drag on its bar into a near or far limit. Drawing, the grab
 * test and the row-to-depth conversion all take their place from ofDepthLegendBar, so they agree
 * for the same window size. A drag runs press, drag, release: press picks the end and keeps the
 * scale, drag writes the limit into the style, release forgets the end. Drawing doesn't ask
 * ofDepthLegendShown; that test is separate.
 */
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

// The text ends at rightX, so its left edge follows from the fixed glyph width; the dark box
// behind it reaches 2 pixels past both sides.
void text(const std::string& t, float rightX, float penY) {
  const float x = rightX - static_cast<float>(t.size() * ofBitmapGlyphBatch::kGlyphWidth);
  ofFillRect(x - 2, penY - 10, static_cast<float>(t.size() * ofBitmapGlyphBatch::kGlyphWidth) + 4, 14,
             ofRgbaFloat{0, 0, 0, 0.6f});
  ofSetDrawColor(230, 230, 230);
  ofDrawBitmapText(t, x, penY, 0);
}

}  // namespace

ofRectangle ofDepthLegendBar(int windowWidth, int windowHeight) {
  // A window 768 high gives 768 - 64 - 60 = 644; the floor of 0 keeps a very low window from a
  // negative height.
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
  // Returns before the overlay begins, so its begin and end calls stay paired.
  if (bar.height < 40) return;
  const bool hasRange = s.farthestMm > 0;
  ofBeginWindowOverlay();
  ofStyle& style = ofCurrentStyle();
  // Kept so that the caller's text mode can be put back after the overlay's own texts.
  const int mode = style.bitmapTextMode;
  ofSetBitmapTextMode(BITMAP_TEXT_SCREEN);
  if (s.depthColours) {
    // Top (far) to bottom (near).
    const float seg = bar.height / kSegments;
    for (int i = 0; i < kSegments; ++i) {
      const float t = (static_cast<float>(i) + 0.5f) / kSegments;  // 0 at the top
      // The extra pixel makes neighbouring segments overlap, so fractional heights (644 / 64 is
      // about 10.06) leave no gaps.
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

ofRectangle ofDepthLegendGrabArea(int windowWidth, int windowHeight) {
  const ofRectangle bar = ofDepthLegendBar(windowWidth, windowHeight);
  return ofRectangle(bar.x - 8, bar.y - 8, bar.width + 16, bar.height + 16);
}

bool ofDepthLegendDrag::press(int mx, int my, const ofDepthLegendState& s, int windowWidth, int windowHeight) {
  // Cleared first, so a press that misses leaves no earlier drag under way.
  grabbed = NONE;
  // Only the bar drawn with the depth colours has ends to drag, and only over a range.
  if (!s.depthColours || !(s.farthestMm > s.nearestMm)) return false;
  const ofRectangle area = ofDepthLegendGrabArea(windowWidth, windowHeight);
  const float x = static_cast<float>(mx), y = static_cast<float>(my);
  if (!(x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height)) return false;
  grabbed = y < area.y + area.height / 2 ? FAR_END : NEAR_END;
  // The scale is kept from here on: moving a limit changes the frame's range, and a live scale
  // would shift under the pointer.
  lo = s.nearestMm;
  hi = s.farthestMm;
  return true;
}

float ofDepthLegendDrag::depthAt(int my, float lo, float hi, int windowWidth, int windowHeight) {
  const ofRectangle bar = ofDepthLegendBar(windowWidth, windowHeight);
  if (!(bar.height > 0)) return hi;
  // In a window 768 high, row 225 gives (225 - 64) / 644 = 0.25; with a scale of 1000..3000 that
  // is 2500 mm.
  const float t = std::clamp((static_cast<float>(my) - bar.y) / bar.height, 0.0f, 1.0f);  // 0 at the top
  return hi - t * (hi - lo);
}

bool ofDepthLegendDrag::drag(int my, ofCloudStyle& style, int windowWidth, int windowHeight) const {
  if (grabbed == NONE) return false;
  const int mm = static_cast<int>(std::lround(depthAt(my, lo, hi, windowWidth, windowHeight)));
  const int nearBefore = style.nearMm, farBefore = style.farMm;
  // An end taken to the bar's end (or beyond) lets everything through again.
  if (grabbed == FAR_END) {
    style.setFar(static_cast<float>(mm) >= hi ? ofCloudStyle::kMaxLimitMm : mm);
  } else {
    style.setNear(static_cast<float>(mm) <= lo ? 0 : mm);
  }
  // Compared after the setters have rounded and clamped, so a small move that lands on the same
  // 250 mm step reports no change.
  return style.nearMm != nearBefore || style.farMm != farBefore;
}

ofDepthLegendDrag::End ofDepthLegendDrag::release() {
  const End was = grabbed;
  grabbed = NONE;
  return was;
}
