// Drawable interface: anything that can be drawn at a position, with a size and an anchor.
#pragma once

#include "ofRectangle.h"
#include "ofVector3.h"

// Slot order matters to implementers: the point and rectangle forms forward to draw(x, y[, w, h]).
// Main thread only.
class ofBaseDraws {
 public:
  virtual ~ofBaseDraws() = default;
  virtual void draw(const ofVector3& p, float w, float h) { draw(p.x, p.y, w, h); }
  virtual void draw(const ofRectangle& r) { draw(r.x, r.y, r.width, r.height); }
  virtual void draw(const ofVector3& p) { draw(p.x, p.y); }
  virtual void draw(float x, float y, float w, float h) = 0;  // pixels
  virtual void draw(float x, float y) = 0;                    // at the natural size
  virtual float getHeight() const = 0;                        // pixels
  virtual float getWidth() const = 0;                         // pixels
  virtual void setAnchorFraction(float x, float y) {
    (void)x;
    (void)y;
  }  // fractions of the size
  virtual void setAnchorPixels(float x, float y) {
    (void)x;
    (void)y;
  }  // pixels
  virtual void clearAnchor() {}
};
