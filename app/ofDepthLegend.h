// The depth legend along the window's right edge: the depth colour map as a bar, near (red) at the
// bottom, far (blue) at the top, the depth range it spans in millimetres at its ends, and the near
// and far limits under and over it. Shown with the depth colours, or while a limit hides points.
// Main thread only.
#pragma once

#include <string>

#include "ofRectangle.h"

struct ofCloudStyle;

struct ofDepthLegendState {
  float nearestMm = 0, farthestMm = 0;  // the range the map spans (the frame's depths within the limits)
  bool depthColours = false;            // the points have the depth colours
  std::string nearText, farText;        // "near limit off", "far limit 4000 mm"
};

// Where the bar lies in a window of that size (window pixels).
ofRectangle ofDepthLegendBar(int windowWidth, int windowHeight);
// Whether a legend is drawn at all.
bool ofDepthLegendShown(const ofDepthLegendState& state, const ofCloudStyle& style);
// The texts at the bar's ends: the far end's and the near end's ("3000 mm"; "" without a range).
std::string ofDepthLegendEndText(float mm, bool hasRange);
void ofDrawDepthLegend(const ofDepthLegendState& state, int windowWidth, int windowHeight);
