// Rectangle value: position, width and height, used for viewports and hit tests.
#pragma once

#include "ofVector2.h"
#include "ofVector3.h"

// Axis-aligned rectangle; x and y are aliases of position.x and position.y (position.z stays 0).
// Width and height may be negative: the rectangle then extends left of x or above y.
class ofRectangle {
 public:
  ofRectangle();
  ofRectangle(float px, float py, float w, float h);
  ofRectangle(const ofRectangle& other);
  // Copies x, y, width and height.
  ofRectangle& operator=(const ofRectangle& other);
  virtual ~ofRectangle() = default;

  void set(float px, float py, float w, float h);
  void set(const ofVector3& p, float w, float h);  // x, y from p; z is kept 0

  // Largest y covered: y + height, or y itself when height is negative.
  float largestY() const;
  // Strictly inside: points on an edge are outside, so an empty rectangle contains nothing.
  bool containsPoint(float px, float py) const;
  bool containsPoint(const ofVector2& p) const { return containsPoint(p.x, p.y); }

  ofVector3 position;  // (x, y, 0)
  float& x;            // alias of position.x
  float& y;            // alias of position.y
  float width = 0;
  float height = 0;
};
