/*
 * Keeps passing and standing lines of text and draws them. Posting or setting a message only
 * changes the stored lists; update drops the expired ones and takes the snapshot lastLines, which
 * is what draw paints. A change therefore shows only after the next update, whose result tells
 * whether to draw again.
 */
#include "ofScreenMessages.h"

#include <algorithm>

#include "ofBitmapFont.h"
#include "ofGraphics.h"
#include "ofStyle.h"
#include "ofViewerLayout.h"

void ofScreenMessages::post(const std::string& text, int64_t nowMs, int64_t ms) {
  if (text.empty()) return;
  // Posted at 10000 for 4000 ms, a message goes at the first update with nowMs of 14000 or more. A
  // negative ms counts as 0.
  passing.push_back({text, nowMs + std::max<int64_t>(ms, 0)});
  // The oldest give way when too many come at once.
  if (passing.size() > kShown) passing.erase(passing.begin(), passing.end() - kShown);
}

void ofScreenMessages::setStanding(const std::string& topic, const std::string& text) {
  auto it = std::find_if(standings.begin(), standings.end(), [&](const Standing& s) { return s.topic == topic; });
  if (text.empty()) {
    if (it != standings.end()) standings.erase(it);
  } else if (it != standings.end()) {
    // Replaced in place, so the topic keeps its row; a topic cleared and set again goes to the
    // end.
    it->text = text;
  } else {
    standings.push_back({topic, text});
  }
}

const std::string& ofScreenMessages::standing(const std::string& topic) const {
  static const std::string none;
  for (const Standing& s : standings) {
    if (s.topic == topic) return s.text;
  }
  // The result is a reference, so an unknown topic needs an empty string that outlives the call.
  return none;
}

bool ofScreenMessages::update(int64_t nowMs) {
  passing.erase(std::remove_if(passing.begin(), passing.end(), [&](const Passing& p) { return p.until <= nowMs; }),
                passing.end());
  std::vector<std::string> now = lines();
  const bool changed = now != lastLines;
  lastLines.swap(now);
  return changed;
}

std::vector<std::string> ofScreenMessages::lines() const {
  std::vector<std::string> out;
  for (const Standing& s : standings) out.push_back(s.text);
  for (const Passing& p : passing) out.push_back(p.text);
  return out;
}

void ofScreenMessages::draw(int windowWidth, int /*windowHeight*/) const {
  if (lastLines.empty()) return;
  const int lineHeight = ofBitmapGlyphBatch::kGlyphHeight + ofViewerLayout::kMessageLineGap;
  ofBeginWindowOverlay();
  ofStyle& style = ofCurrentStyle();
  // Kept to be put back after the loop, as the current style also serves other drawing.
  const int mode = style.bitmapTextMode;
  ofSetBitmapTextMode(BITMAP_TEXT_SCREEN);
  float y = ofViewerLayout::kMessagesTop;
  for (const std::string& line : lastLines) {
    const float w =
        static_cast<float>(line.size() * ofBitmapGlyphBatch::kGlyphWidth) + 2 * ofViewerLayout::kMessageMarginX;
    // A line wider than the window starts at the left edge, so its beginning stays in view.
    const float x = std::max(0.0f, (static_cast<float>(windowWidth) - w) / 2);
    ofFillRect(x, y, w, static_cast<float>(lineHeight), ofRgbaFloat{0, 0, 0, 0.75f});
    ofSetDrawColor(255, 255, 160);
    // The pen lies 8 pixels below the glyph cell's top.
    ofDrawBitmapText(line, x + ofViewerLayout::kMessageMarginX, y + ofViewerLayout::kMessageLineGap / 2.0f + 8, 0);
    y += static_cast<float>(lineHeight);
  }
  ofSetDrawColor(255, 255, 255);
  ofSetBitmapTextMode(mode);
  ofEndWindowOverlay();
}
