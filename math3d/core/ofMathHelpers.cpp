// Scalar helpers: angle conversion, clamping, planar distance, power-of-two rounding.
#include "ofMathHelpers.h"

#include <cmath>

float degToRad(float degrees) { return static_cast<float>(degrees * 0.017453292519943295); }

float radToDeg(float radians) { return static_cast<float>(radians * 57.29577951308232); }

float clampValue(float value, float lo, float hi) {
  if (lo > value) return lo;
  if (hi < value) return hi;
  return value;
}

float planarDistance(float x1, float y1, float x2, float y2) {
  const double dy = static_cast<double>(y1) - y2;
  const double dx = static_cast<double>(x1) - x2;
  return static_cast<float>(std::sqrt(dy * dy + dx * dx));
}

int nextPowerOfTwo(int n) {
  int value = 1;
  // Stop before overflowing; larger requests get the largest int power of two.
  while (value < n && value < (1 << 30)) value *= 2;
  return value;
}
