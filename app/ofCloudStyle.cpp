/*
 * Steps the point cloud's style, words its values and turns depths and heights into colours. A key
 * goes through ofActOnCloud, which changes the style with the style's own methods and returns the
 * text for the new value. Limit changes made here end in setNear or setFar, which round to a step
 * and clamp against the other limit, so the two stay a step apart whichever moves first. The depth
 * and height colours scale their input and share ofCloudColourMap.
 */
#include "ofCloudStyle.h"

#include <algorithm>
#include <cmath>

const ofRgbaFloat ofCloudStyle::kSingleColour{1.0f, 0.75f, 0.25f, 1.0f};

namespace {

// Halves round away from zero: 1100 mm gives 1000, 1125 mm gives 1250.
int roundToStep(int mm) {
  return static_cast<int>(std::lround(static_cast<double>(mm) / ofCloudStyle::kLimitStepMm)) *
         ofCloudStyle::kLimitStepMm;
}

std::string pixelsApart(int step) {
  if (step == 1) return "every pixel";
  const char* suffix = step == 2 ? "nd" : step == 3 ? "rd" : "th";
  return "every " + std::to_string(step) + suffix + " pixel";
}

}  // namespace

// Rounding first brings a fractional size to a whole pixel: 4.4 goes to 3 here and to 5 in
// bigger().
void ofCloudStyle::smaller() { pointSize = std::clamp(std::round(pointSize) - 1, kMinPointSize, kMaxPointSize); }
void ofCloudStyle::bigger() { pointSize = std::clamp(std::round(pointSize) + 1, kMinPointSize, kMaxPointSize); }

void ofCloudStyle::nextStep() {
  switch (step) {
    case 4: step = 2; break;
    case 2: step = 1; break;
    case 1: step = 8; break;
    default: step = 4; break;
  }
}

void ofCloudStyle::nextColours() {
  // Relies on the modes being numbered from 0 without gaps, with the count last.
  colours = static_cast<ofCloudColourMode>((static_cast<int>(colours) + 1) % CLOUD_COLOUR_MODES);
}

// The upper bound stays at 0 or above because setFar keeps farMm at least a step beyond nearMm.
// With farMm at 1000, a request for 3000 ends at 750.
void ofCloudStyle::setNear(int mm) { nearMm = std::clamp(roundToStep(mm), 0, farMm - kLimitStepMm); }

void ofCloudStyle::setFar(int mm) { farMm = std::clamp(roundToStep(mm), nearMm + kLimitStepMm, kMaxLimitMm); }

void ofCloudStyle::moveNear(int steps) { setNear(nearMm + steps * kLimitStepMm); }
void ofCloudStyle::moveFar(int steps) { setFar(farMm + steps * kLimitStepMm); }

std::string ofCloudStyle::sizeText() const {
  return "point size " + std::to_string(static_cast<int>(std::lround(pointSize))) + " px";
}

std::string ofCloudStyle::stepText() const { return "points: " + pixelsApart(step); }

std::string ofCloudStyle::coloursText() const {
  switch (colours) {
    case CLOUD_COLOUR_DEPTH: return "colours: depth map";
    case CLOUD_COLOUR_HEIGHT: return "colours: height above the floor";
    case CLOUD_COLOUR_SINGLE: return "colours: one colour";
    default: return "colours: the picture";
  }
}

std::string ofCloudStyle::nearText() const {
  return hasNearLimit() ? "near limit " + std::to_string(nearMm) + " mm" : "near limit off";
}

std::string ofCloudStyle::farText() const {
  return hasFarLimit() ? "far limit " + std::to_string(farMm) + " mm" : "far limit off";
}

const char* ofCloudColourName(ofCloudColourMode mode) {
  switch (mode) {
    case CLOUD_COLOUR_PICTURE: return "picture";
    case CLOUD_COLOUR_DEPTH: return "depth";
    case CLOUD_COLOUR_HEIGHT: return "height";
    case CLOUD_COLOUR_SINGLE: return "single";
    default: return "";
  }
}

ofCloudColourMode ofCloudColourByName(const std::string& name) {
  for (int m = 0; m < CLOUD_COLOUR_MODES; ++m) {
    if (name == ofCloudColourName(static_cast<ofCloudColourMode>(m))) return static_cast<ofCloudColourMode>(m);
  }
  return CLOUD_COLOUR_MODES;
}

ofRgbaFloat ofCloudColourMap(float t) {
  // Written as a negation so that NaN, which fails the comparison, becomes 0 too.
  if (!(t > 0)) t = 0;
  if (t > 1) t = 1;
  // Five stops, evenly spaced: dark blue, cyan, green, yellow, red.
  static const float stops[5][3] = {
      {0.0f, 0.0f, 0.6f}, {0.0f, 0.8f, 1.0f}, {0.0f, 0.8f, 0.0f}, {1.0f, 0.9f, 0.0f}, {0.9f, 0.0f, 0.0f}};
  const float at = t * 4;
  // The cap keeps stops[i + 1] inside the table at t = 1, where i is 3 and f is 1. For t = 0.625,
  // at is 2.5: halfway from green to yellow.
  const int i = std::min(3, static_cast<int>(at));
  const float f = at - static_cast<float>(i);
  ofRgbaFloat c;
  c.r = stops[i][0] + (stops[i + 1][0] - stops[i][0]) * f;
  c.g = stops[i][1] + (stops[i + 1][1] - stops[i][1]) * f;
  c.b = stops[i][2] + (stops[i + 1][2] - stops[i][2]) * f;
  c.a = 1;
  return c;
}

float ofDepthMapPosition(float d, float nearMm, float farMm) {
  if (!(farMm > nearMm)) return 0;
  return std::clamp((d - nearMm) / (farMm - nearMm), 0.0f, 1.0f);
}

ofRgbaFloat ofDepthMapColour(float d, float nearMm, float farMm) {
  // 2000 mm in a span of 1000..5000 lies at 0.25, so the map is read at 0.75, yellow.
  return ofCloudColourMap(1 - ofDepthMapPosition(d, nearMm, farMm));
}

ofRgbaFloat ofHeightMapColour(float y) {
  // The map starts at -1000 mm, so y = 500 gives 1500 / 3000 = 0.5, green.
  return ofCloudColourMap((y - (ofCloudStyle::kFloorY - ofCloudStyle::kHeightBelowMm)) / ofCloudStyle::kHeightRangeMm);
}

std::string ofActOnCloud(ofViewerAction action, ofCloudStyle& style, float nearestMm, float farthestMm) {
  const int step = ofCloudStyle::kLimitStepMm;
  if (action == ACTION_FAR_NEARER && !style.hasFarLimit() && farthestMm > 0) {
    // Taking 1 off before the whole-number division moves an exact multiple down a step as well:
    // 3000 gives 2750, 3100 gives 3000.
    const int below = (static_cast<int>(std::ceil(farthestMm)) - 1) / step * step;
    style.setFar(below);
    return style.farText();
  }
  if (action == ACTION_NEAR_FARTHER && !style.hasNearLimit() && nearestMm > 0) {
    // Adding 1 after the division goes past an exact multiple: 500 and 620 both give 750.
    const int above = (static_cast<int>(nearestMm) / step + 1) * step;
    style.setNear(above);
    return style.nearText();
  }
  // Without points, a limit that is off moves from its end value: the first far press gives 9750,
  // the first near press 250.
  switch (action) {
    case ACTION_POINTS_SMALLER: style.smaller(); return style.sizeText();
    case ACTION_POINTS_BIGGER: style.bigger(); return style.sizeText();
    case ACTION_NEXT_STEP: style.nextStep(); return style.stepText();
    case ACTION_NEXT_COLOURS: style.nextColours(); return style.coloursText();
    case ACTION_NEAR_NEARER: style.moveNear(-1); return style.nearText();
    case ACTION_NEAR_FARTHER: style.moveNear(1); return style.nearText();
    case ACTION_FAR_NEARER: style.moveFar(-1); return style.farText();
    case ACTION_FAR_FARTHER: style.moveFar(1); return style.farText();
    default: return "";
  }
}
