// ofQuat: quaternion product and the axis-angle constructors.
#include "ofQuat.h"

#include <cmath>

#include "ofMathHelpers.h"

// Builds and chains rotations. The axis-angle makers overwrite the object with half-angle
// quaternions, and combining goes through product, the Hamilton product b times a, which makes a
// act first. The result has unit length only if both inputs do.
ofQuat product(const ofQuat& a, const ofQuat& b) {
  ofQuat r;
  r.x = b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y;
  r.y = b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x;
  r.z = b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w;
  r.w = b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z;
  return r;
}

ofQuat& ofQuat::multiplyInPlace(const ofQuat& b) {
  *this = product(*this, b);
  return *this;
}

ofQuat& ofQuat::makeAxisAngle(float degrees, float ax, float ay, float az) {
  const float a = degToRad(degrees);
  const float len = static_cast<float>(
      std::sqrt(static_cast<double>(ax) * ax + static_cast<double>(ay) * ay + static_cast<double>(az) * az));
  if (len < 1e-7f) {  // a NaN length is not below the threshold and takes the rotation branch
    *this = ofQuat();
    return *this;
  }
  // A quaternion holds half the angle, and k cancels the axis length: 90 degrees about (0, 0, 2)
  // gives s = 0.7071, k = 0.5, so z = w = 0.7071.
  const double h = a * 0.5;
  const double s = std::sin(h);
  const double k = 1.0 / len;
  x = static_cast<float>(ax * s * k);
  y = static_cast<float>(ay * s * k);
  z = static_cast<float>(az * s * k);
  w = static_cast<float>(std::cos(h));
  return *this;
}

ofQuat& ofQuat::makeAxisAngle(float degrees, const ofVector3& axis) {
  return makeAxisAngle(degrees, axis.x, axis.y, axis.z);
}

ofQuat& ofQuat::makeThreeAxisAngles(float d1, const ofVector3& a1, float d2, const ofVector3& a2, float d3,
                                    const ofVector3& a3) {
  // All three axes are taken in the same fixed frame; an earlier turn does not carry the later
  // axes along.
  ofQuat q1, q2, q3;
  q1.makeAxisAngle(d1, a1);
  q2.makeAxisAngle(d2, a2);
  q3.makeAxisAngle(d3, a3);
  *this = product(product(q1, q2), q3);
  return *this;
}
