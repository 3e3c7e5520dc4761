// The depth legend along the window's right edge: the depth colour map as a bar, near (red) at the
// bottom, far (blue) at the top, the depth range it spans in millimetres at its ends, and the near
// and far limits under and over it. Shown with the depth colours, or while a limit hides points.
// With the depth colours, dragging the bar's top end moves the far limit, its bottom end the near
// limit. Main thread only.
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

// Where a press grabs the bar's ends (the bar and a margin about it), in a window of that size.
ofRectangle ofDepthLegendGrabArea(int windowWidth, int windowHeight);

// A drag of one of the bar's ends. The bar's scale is the one it had when the drag began (the map's
// range changes with the limits it moves).
class ofDepthLegendDrag {
 public:
  enum End { NONE, NEAR_END, FAR_END };
  // A press at window pixel (mx, my): starts a drag when it lies on an end of a bar that is shown
  // (the lower half of the grab area the near end, the upper half the far end); true when it did.
  bool press(int mx, int my, const ofDepthLegendState& state, int windowWidth, int windowHeight);
  // The pointer at row my during the drag: the limit of the end goes to the depth the bar shows
  // there (off at the bar's end or beyond). False when no drag is under way or the limit stayed as
  // it was.
  bool drag(int my, ofCloudStyle& style, int windowWidth, int windowHeight) const;
  // Ends the drag; the end it was (NONE when there was none).
  End release();
  End end() const { return grabbed; }
  // The depth (mm) the bar shows at row my with the scale lo..hi (far at the top).
  static float depthAt(int my, float lo, float hi, int windowWidth, int windowHeight);

 private:
  End grabbed = NONE;
  float lo = 0, hi = 0;
};
