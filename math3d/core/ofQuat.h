// ofQuat: a rotation quaternion stored (x, y, z, w). The product a * b rotates by a first and
// by b second, so the rotation matrix of a * b equals R(a) * R(b) (row-vector matrices).
#pragma once

#include "ofVector3.h"

struct ofQuat {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  ofQuat() = default;  // identity rotation (0, 0, 0, 1)
  ofQuat(float xIn, float yIn, float zIn, float wIn) : x(xIn), y(yIn), z(zIn), w(wIn) {}

  bool operator==(const ofQuat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const ofQuat& o) const { return !(*this == o); }
  // True when exactly (0, 0, 0, 1).
  bool isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }

  // this = this * b (rotate by this, then by b); returns *this.
  ofQuat& multiplyInPlace(const ofQuat& b);
  // Rotation of `degrees` about the axis (ax, ay, az), which need not be unit length;
  // an axis shorter than 1e-7 gives the identity. Sets and returns *this.
  ofQuat& makeAxisAngle(float degrees, float ax, float ay, float az);
  ofQuat& makeAxisAngle(float degrees, const ofVector3& axis);
  // Rotation by d1 about a1, then d2 about a2, then d3 about a3 (degrees). Sets and returns *this.
  ofQuat& makeThreeAxisAngles(float d1, const ofVector3& a1, float d2, const ofVector3& a2, float d3,
                              const ofVector3& a3);
};

// a * b: rotate by a first, then by b.
ofQuat product(const ofQuat& a, const ofQuat& b);
inline ofQuat operator*(const ofQuat& a, const ofQuat& b) { return product(a, b); }
