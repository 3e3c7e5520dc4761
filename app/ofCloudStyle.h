// How the viewer draws its point cloud: the point size, the sampling step, the colours and the near
// and far limits, with what the keys do to them ('-' '+' size, 'n' step, 'c' colours, '7' '8' the
// near limit, '9' '0' the far limit) and the colour maps the modes use. Plain values; no GL.
#pragma once

#include <cstdint>
#include <string>

#include "ofColor.h"
#include "ofViewerKeys.h"

enum ofCloudColourMode {
  CLOUD_COLOUR_PICTURE,  // the colour (or infrared) picture at each sample; without one, the coloured depth
  CLOUD_COLOUR_DEPTH,    // a colour map over the depth range of the frame (within the limits)
  CLOUD_COLOUR_HEIGHT,   // a colour map over the height above the floor grid
  CLOUD_COLOUR_SINGLE,   // one colour
  CLOUD_COLOUR_MODES
};

struct ofCloudStyle {
  static constexpr float kMinPointSize = 1, kMaxPointSize = 16;  // pixels
  static constexpr int kLimitStepMm = 250;                       // one press of 7 8 9 0
  static constexpr int kMaxLimitMm = 10000;                      // the far limit's top; "off" beyond
  static constexpr float kFloorY = -500;                         // the floor grid's height in the scene (mm)
  static constexpr float kHeightBelowMm = 500;                   // the height map starts this far below the floor
  static constexpr float kHeightRangeMm = 3000;                  // and spans this much
  static const ofRgbaFloat kSingleColour;                        // CLOUD_COLOUR_SINGLE's colour

  float pointSize = 4;  // pixels across
  int step = 4;         // pixels between samples, both directions: 1, 2, 4 or 8
  ofCloudColourMode colours = CLOUD_COLOUR_PICTURE;
  int nearMm = 0;           // samples nearer than this are hidden; 0: none
  int farMm = kMaxLimitMm;  // samples farther than this are hidden; kMaxLimitMm: none (off)

  // '-' / '+': one pixel smaller or bigger, within 1..16.
  void smaller();
  void bigger();
  // 'n': 4 -> 2 -> 1 -> 8 -> 4 (denser first, every pixel, then the coarsest).
  void nextStep();
  // 'c': picture -> depth -> height -> single -> picture.
  void nextColours();
  // '7' / '8': the near limit kLimitStepMm nearer / farther; '9' / '0': the far limit. The near
  // limit stays below the far one by a step at least, and both within 0..kMaxLimitMm.
  void moveNear(int steps);
  void moveFar(int steps);
  // Sets a limit to a depth (a drag of the legend's ends), rounded and kept in order as above.
  void setNear(int mm);
  void setFar(int mm);

  bool hasNearLimit() const { return nearMm > 0; }
  bool hasFarLimit() const { return farMm < kMaxLimitMm; }
  // Whether a sample of depth d (mm, > 0) is drawn.
  bool shows(uint16_t d) const { return d >= nearMm && (!hasFarLimit() || d <= farMm); }

  // What a change came to, for the window and the log: "point size 5 px", "every 2nd pixel",
  // "colours: depth map", "near limit 500 mm" / "near limit off", "far limit 4000 mm".
  std::string sizeText() const;
  std::string stepText() const;
  std::string coloursText() const;
  std::string nearText() const;
  std::string farText() const;
};

// The name of a colour mode, for --colours and the messages: "picture", "depth", "height",
// "single". CLOUD_COLOUR_MODES for a name that is none of them.
const char* ofCloudColourName(ofCloudColourMode mode);
ofCloudColourMode ofCloudColourByName(const std::string& name);

// The colour map the depth and height modes share: t = 0 (near, low) dark blue, through cyan,
// green and yellow, to t = 1 (far, high) red; t is clamped to 0..1 (NaN gives t = 0).
ofRgbaFloat ofCloudColourMap(float t);
// Where depth d lies in a map spanning nearMm..farMm: 0 at the near end, 1 at the far; a span of
// no width gives 0.
float ofDepthMapPosition(float d, float nearMm, float farMm);
// The depth map's colour: near red, far blue (the map read backwards, so that near is warm).
ofRgbaFloat ofDepthMapColour(float d, float nearMm, float farMm);
// The height map's colour for a point at scene height y (mm): kHeightBelowMm below the floor grid
// (kFloorY) and lower dark blue, kHeightRangeMm above that and higher red.
ofRgbaFloat ofHeightMapColour(float y);

// Carries out one of the cloud's keys (ACTION_POINTS_SMALLER .. ACTION_FAR_FARTHER) on `style`:
// what it came to ("point size 5 px"), or empty for any other action. A limit that is off starts
// from the cloud's depths (nearestMm..farthestMm, 0 0 without points): the first '9' sets the far
// limit to the step below the farthest point, the first '8' the near limit to the step above the
// nearest, so that one press already hides something.
std::string ofActOnCloud(ofViewerAction action, ofCloudStyle& style, float nearestMm = 0, float farthestMm = 0);
