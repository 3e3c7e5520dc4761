/*
 * Turns pointer columns into playback frames and paints how far playback has come. A press starts
 * a drag, drag continues it, and both go through seek, which picks the frame with frameAt and
 * skips repeats with lastAsked. The bar's rectangle comes from the caller each time, so drawing
 * and hit testing agree only when given the same one.
 */
#include "ofProgressBar.h"

#include <cmath>

#include "ofGraphics.h"
#include "ofLog.h"
#include "ofViewerLayout.h"
#include "ofxOpenNI.h"

namespace {
const char* const kLog = "depthviewer";
}

ofRectangle ofProgressBar::area(int windowWidth, int windowHeight, bool infoLineShown) {
  const int bottom = windowHeight - (infoLineShown ? ofViewerLayout::kInfoBarHeight : 0);
  return ofRectangle(0, static_cast<float>(bottom - ofViewerLayout::kProgressBarHeight),
                     static_cast<float>(windowWidth), static_cast<float>(ofViewerLayout::kProgressBarHeight));
}

uint32_t ofProgressBar::frameAt(float x, const ofRectangle& bar, uint32_t frames) {
  if (frames == 0 || !(bar.width > 0)) return 0;
  const float share = (x - bar.x) / bar.width;
  if (!(share > 0)) return 1;
  // With 100 frames on a bar 640 wide at 0, pixel 320 comes in as 320.5: share 0.5008, k 50, frame
  // 51. At or past the right end k reaches frames and the last frame is given.
  const double k = std::floor(static_cast<double>(share) * frames);
  return k >= frames ? frames : static_cast<uint32_t>(k) + 1;
}

bool ofProgressBar::shows(const ofxOpenNI& sensor) { return sensor.isPlaying() && sensor.getPlaybackFrameCount() > 1; }

bool ofProgressBar::seek(int x, const ofRectangle& bar, ofxOpenNI& sensor) {
  // The pixel's centre decides.
  const uint32_t frame = frameAt(static_cast<float>(x) + 0.5f, bar, sensor.getPlaybackFrameCount());
  // Moving within one frame's share during a drag asks for that frame only once.
  if (frame == 0 || frame == lastAsked) return false;
  lastAsked = frame;
  sensor.seekPlaybackToFrame(frame);
  return true;
}

bool ofProgressBar::press(int x, int y, int button, const ofRectangle& bar, ofxOpenNI& sensor) {
  if (button != 0 || !shows(sensor)) return false;
  if (!(x >= bar.x && x < bar.x + bar.width && y >= bar.y && y < bar.y + bar.height)) return false;
  dragging = true;
  // Forgets the last request, so a click on the frame asked for before seeks again; playback may
  // have moved on since.
  lastAsked = 0;
  seek(x, bar, sensor);
  ofLogNotice(kLog) << "to frame " << lastAsked << " (progress bar)";
  return true;
}

void ofProgressBar::drag(int x, const ofRectangle& bar, ofxOpenNI& sensor) {
  if (!dragging || !shows(sensor)) return;
  seek(x, bar, sensor);
}

void ofProgressBar::draw(const ofRectangle& bar, uint32_t frame, uint32_t frames) {
  if (frames == 0) return;
  ofBeginWindowOverlay();
  ofFillRect(bar.x, bar.y, bar.width, bar.height, ofRgbaFloat{0.15f, 0.15f, 0.15f, 1});
  const float done = frame == 0 ? 0.0f : bar.width * static_cast<float>(frame) / static_cast<float>(frames);
  ofFillRect(bar.x, bar.y + 2, done, bar.height - 4, ofRgbaFloat{0.2f, 0.6f, 1.0f, 1});
  ofEndWindowOverlay();
}
