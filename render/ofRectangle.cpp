// Rectangle value and its strict point-inside test.
#include "ofRectangle.h"

#include <algorithm>

// Builds rectangles whose x and y refer into their own position, changes them through set, and
// tests points against the span they cover whichever sign the size has.
ofRectangle::ofRectangle() : position(0, 0, 0), x(position.x), y(position.y) {}

ofRectangle::ofRectangle(float px, float py, float w, float h)
    : position(px, py, 0), x(position.x), y(position.y), width(w), height(h) {}

// A default copy would bind x and y to other's position, so they are bound afresh here.
ofRectangle::ofRectangle(const ofRectangle& other)
    : position(other.x, other.y, 0), x(position.x), y(position.y), width(other.width), height(other.height) {}

ofRectangle& ofRectangle::operator=(const ofRectangle& other) {
  set(other.x, other.y, other.width, other.height);
  return *this;
}

void ofRectangle::set(float px, float py, float w, float h) {
  position.x = px;
  position.y = py;
  position.z = 0;
  width = w;
  height = h;
}

void ofRectangle::set(const ofVector3& p, float w, float h) { set(p.x, p.y, w, h); }

float ofRectangle::largestY() const { return height < 0 ? y : y + height; }

bool ofRectangle::containsPoint(float px, float py) const {
  // With x = 10 and width = -4 the span runs from 6 to 10.
  const float minX = std::min(x, x + width);
  const float maxX = std::max(x, x + width);
  const float minY = std::min(y, y + height);
  return minX < px && px < maxX && minY < py && py < largestY();
}
