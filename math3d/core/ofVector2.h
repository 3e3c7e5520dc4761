// ofVector2: a 2D vector of 32-bit floats (mouse positions and deltas, texture coordinates).
#pragma once

#include <cmath>

struct ofVector2 {
  float x = 0.0f;
  float y = 0.0f;

  ofVector2() = default;
  ofVector2(float xIn, float yIn) : x(xIn), y(yIn) {}

  ofVector2 operator+(const ofVector2& o) const { return {x + o.x, y + o.y}; }
  ofVector2 operator-(const ofVector2& o) const { return {x - o.x, y - o.y}; }
  ofVector2 operator-() const { return {-x, -y}; }
  ofVector2 operator*(float s) const { return {x * s, y * s}; }
  ofVector2 operator/(float s) const { return {x / s, y / s}; }
  ofVector2& operator+=(const ofVector2& o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  ofVector2& operator-=(const ofVector2& o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  ofVector2& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  bool operator==(const ofVector2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const ofVector2& o) const { return !(*this == o); }

  // Dot product.
  float dot(const ofVector2& o) const { return x * o.x + y * o.y; }
  // Euclidean length.
  float length() const {
    return static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
  }
  // Signed angle in degrees from this vector to o, counter-clockwise positive in a y-up frame.
  float angleTo(const ofVector2& o) const;
};

inline ofVector2 operator*(float s, const ofVector2& v) { return v * s; }
