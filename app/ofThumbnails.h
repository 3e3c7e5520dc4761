// The viewer's three thumbnails in the top-left corner (the depth picture, the raw depth and the
// colour or infrared picture): where they go in a window of a given size (they scale with it: 160 x
// 120 each in the 1024 x 768 window the viewer opens, smaller in a smaller one), their labels, the
// depth picture's default grey ramp and what the pointer reads over the picture thumbnail. 't'
// hides and shows them. Main thread only.
#pragma once

#include <string>

#include "ofPixels.h"
#include "ofRectangle.h"
#include "ofViewerLayout.h"

// The scale the thumbnails' 320 x 240 boxes (ofViewerLayout::kThumbnailBoxes) are drawn under in a
// window of that size: 0.5 in the 1024 x 768 window, in proportion to the window's width or height
// (whichever leaves them smaller) in others.
float ofThumbnailScale(int windowWidth, int windowHeight);
// Where a thumbnail shows in a window of that size (window pixels, origin top-left).
ofRectangle ofThumbnailOnScreen(ofViewerLayout::Thumbnail t, int windowWidth, int windowHeight);
// The label a thumbnail carries: "depth", "raw depth", "colour" (or "infrared").
const char* ofThumbnailLabel(ofViewerLayout::Thumbnail t, bool infrared);
// Draws a label in the bottom-right corner of a thumbnail shown at `onScreen` (a dark band, light
// text), in window pixels.
void ofDrawThumbnailLabel(const std::string& label, const ofRectangle& onScreen);

// The depth picture's default: the raw depth as a grey ramp over the range of its readings, the
// nearest reading kRampNear, the farthest kRampFar, no reading black. A picture whose readings
// are all one depth shows them at kRampNear. `grey` gets the raw depth's size and one channel (its
// storage kept when it has them already).
constexpr int kRampNear = 240;
constexpr int kRampFar = 48;
void ofDepthGreyRamp(const ofPixels16& raw, ofPixels& grey);
// One reading of the ramp: depth d (mm) in a picture whose readings span nearMm..farMm.
int ofDepthGreyLevel(int d, int nearMm, int farMm);

// What the pointer at window pixel (mx, my) reads over the picture thumbnail shown at `onScreen`
// showing `picture`: "colour R G B at X, Y" (or "infrared V at X, Y"; X, Y the picture's pixel);
// empty outside it or without a picture.
std::string ofReadThumbnailPicture(int mx, int my, const ofRectangle& onScreen, const ofPixels& picture, bool infrared);

class ofThumbnails {
 public:
  bool isVisible() const { return visible; }
  void toggle() { visible = !visible; }

 private:
  bool visible = true;
};
