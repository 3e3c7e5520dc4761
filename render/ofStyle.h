// The drawing style record and the enumerations it names.
#pragma once

#include "ofColor.h"

// Rectangle anchor: any non-zero value centres.
enum ofRectAnchor { RECT_ANCHOR_CORNER = 0, RECT_ANCHOR_CENTER = 1 };
// Fill style: only FILL_SOLID fills.
enum ofFillStyle { FILL_OUTLINE = 0, FILL_SOLID = 1 };
// Placement of bitmap text.
enum ofBitmapTextMode {
  BITMAP_TEXT_AT_POINT = 0,
  BITMAP_TEXT_SCREEN = 1,
  BITMAP_TEXT_VIEWPORT = 2,
  BITMAP_TEXT_MODEL = 3,
  BITMAP_TEXT_BILLBOARD = 4
};
// Blending; values outside 1..5 leave GL blending untouched.
enum ofBlendKind {
  BLEND_DISABLED = 0,
  BLEND_ALPHA = 1,
  BLEND_ADD = 2,
  BLEND_SUBTRACT = 3,
  BLEND_MULTIPLY = 4,
  BLEND_SCREEN = 5
};

// Drawing style; copied by value and saved in the style history.
class ofStyle {
 public:
  ofStyle() = default;
  ofStyle(const ofStyle&) = default;
  ofStyle& operator=(const ofStyle&) = default;
  virtual ~ofStyle() = default;

  ofRgbaByte drawColor{255.0f, 255.0f, 255.0f, 255.0f};  // drawing colour
  ofRgbaByte bgColor{200.0f, 200.0f, 200.0f, 255.0f};    // background colour
  int windingMode = 0;                                   // winding rule of the shared shape path
  int rectMode = RECT_ANCHOR_CORNER;                     // rectangle anchor
  bool filled = true;                                    // shapes are filled
  int bitmapTextMode = BITMAP_TEXT_BILLBOARD;            // placement of bitmap text
  int blendMode = BLEND_DISABLED;                        // blend kind
  bool smoothing = false;                                // smooth outlines
  int circleResolution = 20;                             // circle segments
  int sphereResolution = 20;                             // sphere rings
  int curveResolution = 20;                              // curve segments
  float lineWidth = 1.0f;                                // line width in pixels
};
