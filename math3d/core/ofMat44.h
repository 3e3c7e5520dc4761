// ofMat44: a 4x4 float matrix, row-major m[r][c], row-vector convention (p' = p * M), translation
// in row 3. The sixteen floats are handed to OpenGL unchanged (OpenGL's column r is row r here).
// Applying A first and B second is A * B.
#pragma once

#include "ofQuat.h"
#include "ofVector3.h"

struct ofMat44 {
  float m[4][4];

  ofMat44() { makeIdentity(); }  // identity
  // Sixteen values in storage order (row 0 first).
  explicit ofMat44(const float values[16]);

  // The sixteen floats in storage order, ready for glLoadMatrixf.
  const float* data() const { return &m[0][0]; }
  float* data() { return &m[0][0]; }
  float& operator()(int row, int col) { return m[row][col]; }
  float operator()(int row, int col) const { return m[row][col]; }
  bool operator==(const ofMat44& o) const;
  bool operator!=(const ofMat44& o) const { return !(*this == o); }

  // Identity.
  void makeIdentity();
  // m[3][0..2] = v; nothing else changes.
  void setTranslationRow(const ofVector3& v);
  // (m[3][0], m[3][1], m[3][2]).
  ofVector3 translationRow() const;
  // this = this * T(tx, ty, tz).
  void appendTranslation(float tx, float ty, float tz);
  // this = this * diag(sx, sy, sz, 1).
  void appendScale(float sx, float sy, float sz);
  // diag(v.x, v.y, v.z, 1), everything else 0.
  void makeScaling(const ofVector3& v);
  // Lengths of columns 0, 1, 2 of the upper 3x3 block.
  ofVector3 axisScales() const;
  // Writes the rotation of q into the upper 3x3 block only; a zero quaternion writes identity.
  void setRotationBlock(const ofQuat& q);
  // Identity, then the rotation block of q.
  void makeRotation(const ofQuat& q);
  // this = this * R(q); nothing when q is exactly (0, 0, 0, 1).
  void appendRotation(const ofQuat& q);
  // this = a * this.
  void preMultiplyBy(const ofMat44& a);
  // this = this * b.
  void postMultiplyBy(const ofMat44& b);
  // this = a * b (either may be this object).
  void setProduct(const ofMat44& a, const ofMat44& b);
  // p * M with the perspective divide by w (w = 0 gives infinities).
  ofVector3 transformPoint(const ofVector3& p) const;

  // Orthographic projection (overwrites all sixteen elements).
  void makeOrthographic(double left, double right, double bottom, double top, double zNear, double zFar);
  // Perspective frustum (overwrites all sixteen elements; m[3][3] = 0).
  void makeViewFrustum(double left, double right, double bottom, double top, double zNear, double zFar);
  // Symmetric perspective: vertical field of view in degrees, width/height aspect, clip distances.
  void makePerspectiveFov(double fovyDegrees, double aspect, double zNear, double zFar);
  // View matrix of an eye at `eye` looking at `centre` with `up` roughly up.
  void makeViewLookAt(const ofVector3& eye, const ofVector3& centre, const ofVector3& up);

  // this = inverse of src (affine path when column 3 is exactly (0, 0, 0, 1), general otherwise);
  // false when the general path meets a singular matrix.
  bool setInverseOf(const ofMat44& src);
};

// New matrix a * b.
ofMat44 product(const ofMat44& a, const ofMat44& b);
inline ofMat44 operator*(const ofMat44& a, const ofMat44& b) { return product(a, b); }
// New matrix: identity, then setInverseOf(src).
ofMat44 inverseOf(const ofMat44& src);
// Inverse of a matrix whose column 3 is (0, 0, 0, 1), via the 3x3 adjugate; src may be dst.
// Always reports success (a singular 3x3 block yields infinities or NaNs).
bool invertAffine(const ofMat44& src, ofMat44& dst);
// Gauss-Jordan inverse with full pivoting; src may be dst. False on a singular matrix, in
// which case dst holds a partly eliminated matrix.
bool invertGeneral(const ofMat44& src, ofMat44& dst);
