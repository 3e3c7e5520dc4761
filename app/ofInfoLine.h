// The viewer's information line: one line of text along the bottom of the window (bitmap font):
// source, stream and resolution; frames drawn and received per second; for a recording, frame k of
// N and the speed; the depth and world x, y, z under the mouse pointer, over the raw-depth thumbnail
// or over a point of the cloud. 'o' toggles it. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ofPixels.h"
#include "ofRectangle.h"
#include "ofVector3.h"
#include "ofViewerLayout.h"

class ofxOpenNI;
class ofPointCloud;

// What lies under the mouse pointer.
struct ofPointerReading {
  bool valid = false;
  float depthMm = 0;  // the raw depth sample
  ofVector3 world;    // real-world millimetres
};

// Everything one line shows.
struct ofInfoLineState {
  std::string source;         // device or recording file name
  std::string stream;         // "colour", "infrared" or "depth only"
  int width = 0, height = 0;  // the frame's size (depth's where there is depth)
  // The picture's size where it differs from the depth's (0: the same, or no picture): then both show.
  int pictureWidth = 0, pictureHeight = 0;
  float drawFps = 0;
  float sensorFps = 0;
  bool recording = false;
  uint32_t frame = 0, frames = 0;  // recorded frame k of N (1 the first)
  double speed = 1;
  bool paused = false;
  bool atEnd = false;
  ofPointerReading pointer;
  std::string hover;  // what the pointer reads over the picture thumbnail ("colour 200 40 30 at 600, 80")
};

// Whether window pixel (mx, my) lies over a thumbnail drawn at `thumb` (window pixels).
bool ofPointOverThumbnail(int mx, int my, const ofRectangle& thumb);
// The depth under window pixel (mx, my) when it lies over the raw-depth thumbnail drawn at `thumb`
// (window pixels) showing `raw`; invalid elsewhere and where the sample has no reading (0).
ofPointerReading ofReadThumbnailDepth(int mx, int my, const ofRectangle& thumb, const ofPixels16& raw,
                                      const ofxOpenNI& sensor);
// The drawn point of the cloud nearest to window pixel (mx, my), within maxPixels; `modelViewProjection`
// (as GL stores it: ofPointView::pointTransform) maps the cloud's vertices to clip space as they
// were drawn, `viewport` is the GL viewport (x, y from the bottom, width, height) and windowHeight
// turns the mouse's y (from the top) into GL's.
ofPointerReading ofPickCloudPoint(int mx, int my, const ofPointCloud& cloud, const float modelViewProjection[16],
                                  const int viewport[4], int windowHeight, float maxPixels);

class ofInfoLine {
 public:
  static constexpr int kBarHeight = ofViewerLayout::kInfoBarHeight;  // window pixels at the bottom the line covers

  bool isVisible() const { return visible; }
  void toggle() { visible = !visible; }

  // The text of a state, as drawn.
  static std::string compose(const ofInfoLineState& state);
  // A rate measured over windows of a second: the count (a running total) at the clock (ms) gives
  // the events per second of the last whole window, so the text changes at most once a second.
  struct RateMeter {
    float rate(uint64_t count, int64_t nowMs);

   private:
    uint64_t windowCount = 0;
    int64_t windowStartMs = -1;
    float perSecond = 0;
  };
  // Frames received per second (the sensor's new frames) and drawn per second (frames drawn).
  float sensorFps(uint64_t framesTaken, int64_t nowMs) { return received.rate(framesTaken, nowMs); }
  float drawFps(uint64_t framesDrawn, int64_t nowMs) { return drawn.rate(framesDrawn, nowMs); }
  // Recomposes the text; true when it changed (a redraw is due).
  bool update(const ofInfoLineState& state);
  const std::string& text() const { return line; }
  // Draws the line along the bottom of a window of that size (a dark band, then the text), in
  // window pixels; leaves depth test and blending as it found them.
  void draw(int windowWidth, int windowHeight) const;
  // Draws any text as the line is drawn.
  static void drawText(const std::string& text, int windowWidth, int windowHeight);

 private:
  bool visible = true;
  std::string line;
  RateMeter received, drawn;
};
