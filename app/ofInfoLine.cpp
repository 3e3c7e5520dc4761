/*
 * Turns a state snapshot into one line of text, draws it over the window, and finds the depth
 * reading under the mouse that the text can include. The two pointer lookups, one through the
 * thumbnail's pixels and one by projecting the cloud's points, return a reading that stays invalid
 * unless something is hit. Text reaches the screen in two steps: update composes and stores it,
 * then draw paints what is stored, so draw shows nothing before the first update.
 */
#include "ofInfoLine.h"

#include <cmath>
#include <cstdio>

#include "ofGraphics.h"
#include "ofPlaybackKeys.h"
#include "ofPointCloud.h"
#include "ofPointView.h"
#include "ofStyle.h"
#include "ofxOpenNI.h"

namespace {

std::string fixed(float v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
  return buf;
}

}  // namespace

// The left and top edges count as inside and the right and bottom ones do not, so thumbnails that
// share an edge never both claim a pixel.
bool ofPointOverThumbnail(int mx, int my, const ofRectangle& thumb) {
  return mx >= thumb.x && mx < thumb.x + thumb.width && my >= thumb.y && my < thumb.y + thumb.height;
}

ofPointerReading ofReadThumbnailDepth(int mx, int my, const ofRectangle& thumb, const ofPixels16& raw,
                                      const ofxOpenNI& sensor) {
  ofPointerReading r;
  const int w = raw.getWidth(), h = raw.getHeight();
  if (!raw.isAllocated() || w <= 0 || h <= 0 || thumb.width <= 0 || thumb.height <= 0) return r;
  // The pixel's centre, in the picture's pixels.
  const float fx = (static_cast<float>(mx) + 0.5f - thumb.x) / thumb.width;
  // The half pixel aims at the pixel's centre: with a 160 wide thumbnail at x 10 showing 640
  // columns, mx 10 gives 0.5 / 160 = 0.003125 and so column 2.
  const float fy = (static_cast<float>(my) + 0.5f - thumb.y) / thumb.height;
  // Written as a negated test so that a NaN is rejected too, before the conversion to int.
  if (!(fx >= 0 && fx < 1 && fy >= 0 && fy < 1)) return r;
  // The clamp keeps the index inside the row should the float product round up to w.
  const int px = std::min(w - 1, static_cast<int>(fx * w));
  const int py = std::min(h - 1, static_cast<int>(fy * h));
  const uint16_t d = raw.getPixels()[static_cast<std::size_t>(py) * w + px];
  if (d == 0) return r;
  r.valid = true;
  r.depthMm = d;
  r.world = sensor.projectiveToWorld(ofVector3(static_cast<float>(px), static_cast<float>(py), d));
  return r;
}

// Linear search over the whole cloud, comparing squared distances so that no square root is
// needed. Vertex i and sample i must describe the same point, since the position comes from one
// and the depth from the other.
ofPointerReading ofPickCloudPoint(int mx, int my, const ofPointCloud& cloud, const float m[16], const int viewport[4],
                                  int windowHeight, float maxPixels) {
  ofPointerReading r;
  const auto& vertices = cloud.mesh().getVertices();
  const auto& samples = cloud.projective();
  const float tx = static_cast<float>(mx) + 0.5f;
  const float ty = static_cast<float>(windowHeight - my) - 0.5f;  // GL's y, from the bottom
  float best = maxPixels * maxPixels;
  // Starts beyond the far end of the normalised range (1).
  float bestDepth = 2;  // normalised device depth: nearer wins among equally close points
  for (std::size_t i = 0; i < vertices.size() && i < samples.size(); ++i) {
    const ofWindowPoint p = ofProjectToWindow(m, viewport, vertices[i]);
    if (!p.inFront()) continue;
    const float sx = p.x, sy = p.y, cz = p.ndcZ;
    const float d2 = (sx - tx) * (sx - tx) + (sy - ty) * (sy - ty);
    // A tie goes to the nearer point, but only once a point has been accepted: a first hit must
    // lie strictly within maxPixels.
    if (d2 < best || (d2 <= best && cz < bestDepth && r.valid)) {
      best = d2;
      bestDepth = cz;
      r.valid = true;
      r.depthMm = samples[i].z;
      r.world = vertices[i];
    }
  }
  return r;
}

std::string ofInfoLine::compose(const ofInfoLineState& s) {
  std::string t = s.source + " | " + s.stream;
  // With a 1280x1024 picture over 640x480 depth the text reads "1280x1024, depth 640x480"; with
  // equal sizes, or no picture, a single size is shown.
  const bool otherPicture =
      s.pictureWidth > 0 && s.pictureHeight > 0 && (s.pictureWidth != s.width || s.pictureHeight != s.height);
  if (otherPicture) {
    t += " " + std::to_string(s.pictureWidth) + "x" + std::to_string(s.pictureHeight);
    if (s.width > 0 && s.height > 0) t += ", depth " + std::to_string(s.width) + "x" + std::to_string(s.height);
  } else if (s.width > 0 && s.height > 0) {
    t += " " + std::to_string(s.width) + "x" + std::to_string(s.height);
  }
  t += " | draw " + fixed(s.drawFps, 0) + " fps, sensor " + fixed(s.sensorFps, 0) + " fps";
  if (s.recording) {
    t += " | frame " + std::to_string(s.frame) + " of " + std::to_string(s.frames) + " " +
         ofPlaybackKeys::speedText(s.speed);
    if (s.paused) t += " paused";
    if (s.atEnd) t += " end";
  }
  if (s.pointer.valid) {
    t += " | depth " + fixed(s.pointer.depthMm, 0) + " mm at x " + fixed(s.pointer.world.x, 0) + " y " +
         fixed(s.pointer.world.y, 0) + " z " + fixed(s.pointer.world.z, 0);
  }
  if (!s.hover.empty()) t += " | " + s.hover;
  return t;
}

// The first call, or a count that has gone down, only opens a new window and repeats the previous
// rate; subtracting across a drop would wrap the unsigned count. Otherwise 45 events in 1500 ms
// give 45 * 1000 / 1500 = 30 per second.
float ofInfoLine::RateMeter::rate(uint64_t count, int64_t nowMs) {
  if (windowStartMs < 0 || count < windowCount) {
    windowStartMs = nowMs;
    windowCount = count;
    return perSecond;
  }
  const int64_t elapsed = nowMs - windowStartMs;
  if (elapsed >= 1000) {
    perSecond = static_cast<float>(count - windowCount) * 1000.0f / static_cast<float>(elapsed);
    windowStartMs = nowMs;
    windowCount = count;
  }
  return perSecond;
}

bool ofInfoLine::update(const ofInfoLineState& state) {
  std::string next = compose(state);
  // An unchanged text reports false, which spares the caller a redraw.
  if (next == line) return false;
  line.swap(next);
  return true;
}

void ofInfoLine::draw(int windowWidth, int windowHeight) const {
  if (visible && !line.empty()) drawText(line, windowWidth, windowHeight);
}

void ofInfoLine::drawText(const std::string& text, int windowWidth, int windowHeight) {
  ofBeginWindowOverlay();
  const float top = static_cast<float>(windowHeight - kBarHeight);
  // An opaque band: the grid or the cloud behind would cross the text.
  ofFillRect(0, top, static_cast<float>(windowWidth), static_cast<float>(kBarHeight), ofRgbaFloat{0, 0, 0, 1});
  ofStyle& style = ofCurrentStyle();
  // The text mode belongs to the shared current style, so it is copied here and put back after the
  // text is drawn.
  const int mode = style.bitmapTextMode;
  ofSetBitmapTextMode(BITMAP_TEXT_SCREEN);
  ofSetDrawColor(255, 255, 255);
  // The glyph cell's top lies 8 pixels above the pen: the cell ends 2 pixels above the window's edge.
  ofDrawBitmapText(text, ofViewerLayout::kInfoTextLeft,
                   static_cast<float>(windowHeight - ofViewerLayout::kInfoTextAboveBottom), 0);
  ofSetBitmapTextMode(mode);
  ofEndWindowOverlay();
}
