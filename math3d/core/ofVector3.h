// ofVector3: a 3D vector of 32-bit floats; also the point, vertex, normal, scale and
// Euler-angle (degrees) type.
#pragma once

#include <cmath>

struct ofVector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  ofVector3() = default;
  ofVector3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}

  ofVector3 operator+(const ofVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  ofVector3 operator-(const ofVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  ofVector3 operator-() const { return {-x, -y, -z}; }
  ofVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  ofVector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  ofVector3& operator+=(const ofVector3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  ofVector3& operator-=(const ofVector3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  ofVector3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  ofVector3& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
  bool operator==(const ofVector3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const ofVector3& o) const { return !(*this == o); }

  // Component by index: 0 x, 1 y, 2 z (no range check).
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  // Dot product.
  float dot(const ofVector3& o) const { return x * o.x + y * o.y + z * o.z; }
  // Cross product this x o (right-handed).
  ofVector3 cross(const ofVector3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  // Euclidean length.
  float length() const {
    const double dx = x, dy = y, dz = z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  // Unit vector in the same direction; (0, 0, 0) when the length is 0.
  ofVector3 normalized() const {
    const float len = length();
    if (len > 0.0f) return {x / len, y / len, z / len};
    return {0.0f, 0.0f, 0.0f};
  }
};

inline ofVector3 operator*(float s, const ofVector3& v) { return v * s; }
inline float dot(const ofVector3& a, const ofVector3& b) { return a.dot(b); }
inline ofVector3 cross(const ofVector3& a, const ofVector3& b) { return a.cross(b); }
inline float length(const ofVector3& v) { return v.length(); }
inline ofVector3 normalized(const ofVector3& v) { return v.normalized(); }
