// ofMat44: products, rotation blocks, projection builders and the two inverse paths.
#include "ofMat44.h"

#include <cmath>
#include <cstring>
#include <utility>

// Does the 4x4 matrix arithmetic behind model, view and projection transforms, for points written
// as row vectors. The append calls change the current matrix as if multiplied on the right, while
// the make calls build one from scratch, with the perspective builder going through the frustum
// one. Products work in place, which is why they handle an operand that is the target itself.
// Inversion looks at column 3 first, then takes either a short cofactor route or full elimination.
ofMat44::ofMat44(const float values[16]) { std::memcpy(&m[0][0], values, sizeof(m)); }

// Exact comparison without tolerance: 0 equals -0, and a matrix holding a NaN is unequal even to
// itself.
bool ofMat44::operator==(const ofMat44& o) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m[r][c] != o.m[r][c]) return false;
  return true;
}

void ofMat44::makeIdentity() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = (r == c) ? 1.0f : 0.0f;
}

void ofMat44::setTranslationRow(const ofVector3& v) {
  m[3][0] = v.x;
  m[3][1] = v.y;
  m[3][2] = v.z;
}

ofVector3 ofMat44::translationRow() const { return {m[3][0], m[3][1], m[3][2]}; }

void ofMat44::appendTranslation(float tx, float ty, float tz) {
  const float t[3] = {tx, ty, tz};
  for (int c = 0; c < 3; ++c) {
    // Column 3 is only read here, so the three columns can be updated in any order. When it is (0,
    // 0, 0, 1), only row 3 changes.
    if (t[c] == 0.0f) continue;
    for (int i = 0; i < 4; ++i) m[i][c] += t[c] * m[i][3];
  }
}

// Row 3 is scaled too, so an earlier translation of (1, 2, 3) becomes (2, 4, 6) under a scale of
// 2.
void ofMat44::appendScale(float sx, float sy, float sz) {
  for (int i = 0; i < 4; ++i) {
    m[i][0] *= sx;
    m[i][1] *= sy;
    m[i][2] *= sz;
  }
}

void ofMat44::makeScaling(const ofVector3& v) {
  std::memset(&m[0][0], 0, sizeof(m));
  m[0][0] = v.x;
  m[1][1] = v.y;
  m[2][2] = v.z;
  m[3][3] = 1.0f;
}

ofVector3 ofMat44::axisScales() const {
  ofVector3 s;
  for (int c = 0; c < 3; ++c) {
    // Squares are summed in double, so large float elements do not overflow before the root.
    const double a = m[0][c], b = m[1][c], d = m[2][c];
    s[c] = static_cast<float>(std::sqrt(a * a + b * b + d * d));
  }
  return s;
}

void ofMat44::setRotationBlock(const ofQuat& q) {
  const float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  // len2 is a float, so this only catches an exact zero, including tiny components whose squares
  // underflow; it keeps the division below from dividing by zero.
  if (std::fabs(static_cast<double>(len2)) <= 2.2250738585072014e-308) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[r][c] = (r == c) ? 1.0f : 0.0f;
    return;
  }
  // Dividing by the squared length lets q have any nonzero length. For (0, 0, 2, 2), len2 is 8 and
  // s is 0.25, so zz and wz are 1 and row 0 becomes (0, 1, 0), a quarter turn from x to y.
  const float s = (len2 == 1.0f) ? 2.0f : 2.0f / len2;
  const float x2 = s * q.x, y2 = s * q.y, z2 = s * q.z;
  const float xx = q.x * x2, xy = q.x * y2, xz = q.x * z2;
  const float yy = q.y * y2, yz = q.y * z2, zz = q.z * z2;
  const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  m[0][0] = 1.0f - (yy + zz);
  m[0][1] = xy + wz;
  m[0][2] = xz - wy;
  m[1][0] = xy - wz;
  m[1][1] = 1.0f - (xx + zz);
  m[1][2] = yz + wx;
  m[2][0] = xz + wy;
  m[2][1] = yz - wx;
  m[2][2] = 1.0f - (xx + yy);
}

void ofMat44::makeRotation(const ofQuat& q) {
  // Needed first, because setRotationBlock leaves row 3 and column 3 as they were.
  makeIdentity();
  setRotationBlock(q);
}

void ofMat44::appendRotation(const ofQuat& q) {
  if (q.isIdentity()) return;
  ofMat44 r;
  r.makeRotation(q);
  postMultiplyBy(r);
}

void ofMat44::preMultiplyBy(const ofMat44& a) {
  if (&a == this) {  // squaring: read from a copy, the in-place scheme needs a distinct source
    const ofMat44 copy = a;
    preMultiplyBy(copy);
    return;
  }
  // One column at a time: column c of the result only needs column c of the old matrix.
  for (int c = 0; c < 4; ++c) {
    const float c0 = m[0][c], c1 = m[1][c], c2 = m[2][c], c3 = m[3][c];
    for (int r = 0; r < 4; ++r) m[r][c] = a.m[r][0] * c0 + a.m[r][1] * c1 + a.m[r][2] * c2 + a.m[r][3] * c3;
  }
}

void ofMat44::postMultiplyBy(const ofMat44& b) {
  if (&b == this) {  // squaring: read from a copy, the in-place scheme needs a distinct source
    const ofMat44 copy = b;
    postMultiplyBy(copy);
    return;
  }
  // One row at a time: row r of the result only needs row r of the old matrix.
  for (int r = 0; r < 4; ++r) {
    const float r0 = m[r][0], r1 = m[r][1], r2 = m[r][2], r3 = m[r][3];
    for (int c = 0; c < 4; ++c) m[r][c] = r0 * b.m[0][c] + r1 * b.m[1][c] + r2 * b.m[2][c] + r3 * b.m[3][c];
  }
}

void ofMat44::setProduct(const ofMat44& a, const ofMat44& b) {
  // If a and b are both this object, this branch is taken and postMultiplyBy makes the copy.
  if (this == &a) {
    postMultiplyBy(b);
  } else if (this == &b) {
    preMultiplyBy(a);
  } else {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
  }
}

ofVector3 ofMat44::transformPoint(const ofVector3& p) const {
  const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
  const float k = 1.0f / w;
  ofVector3 out;
  for (int c = 0; c < 3; ++c) out[c] = (p.x * m[0][c] + p.y * m[1][c] + p.z * m[2][c] + m[3][c]) * k;
  return out;
}

// Maps the box to -1..1 on each axis, with z = -n going to -1. With l = 0 and r = 640, x = 640
// gives 2 - 1 = 1. Opposite bounds must differ, or the divisions break down.
void ofMat44::makeOrthographic(double l, double r, double b, double t, double n, double f) {
  std::memset(&m[0][0], 0, sizeof(m));
  m[0][0] = static_cast<float>(2.0 / (r - l));
  m[1][1] = static_cast<float>(2.0 / (t - b));
  m[2][2] = static_cast<float>(-2.0 / (f - n));
  m[3][0] = static_cast<float>(-(r + l) / (r - l));
  m[3][1] = static_cast<float>(-(t + b) / (t - b));
  m[3][2] = static_cast<float>(-(f + n) / (f - n));
  m[3][3] = 1.0f;
}

void ofMat44::makeViewFrustum(double l, double r, double b, double t, double n, double f) {
  std::memset(&m[0][0], 0, sizeof(m));
  m[0][0] = static_cast<float>(2.0 * n / (r - l));
  m[1][1] = static_cast<float>(2.0 * n / (t - b));
  m[2][0] = static_cast<float>((r + l) / (r - l));
  m[2][1] = static_cast<float>((t + b) / (t - b));
  m[2][2] = static_cast<float>(-(f + n) / (f - n));
  // Makes w equal to -z, so transformPoint's divide shrinks distant points. With n = 1 and f = 3,
  // z = -1 maps to -1 and z = -3 to (6 - 3) / 3 = 1.
  m[2][3] = -1.0f;
  m[3][2] = static_cast<float>(-2.0 * f * n / (f - n));
}

void ofMat44::makePerspectiveFov(double fovyDegrees, double aspect, double n, double f) {
  // Half the angle in radians. For 90 degrees, aspect 2 and n = 1, top is 1 and right is 2.
  const double t = std::tan(fovyDegrees * 0.5 * 0.017453292519943295);
  const double right = t * aspect * n;
  const double top = t * n;
  makeViewFrustum(-right, right, -top, top, n, f);
}

void ofMat44::makeViewLookAt(const ofVector3& eye, const ofVector3& centre, const ofVector3& up) {
  // Points from the centre back to the eye, so the view looks down -z. The axes fill the columns,
  // and the dot products in row 3 move the eye to the origin: an eye at (0, 0, 5) facing the
  // origin gets m[3][2] = -5.
  const ofVector3 z = (eye - centre).normalized();
  const ofVector3 x = up.cross(z).normalized();
  const ofVector3 y = z.cross(x);
  m[0][0] = x.x;
  m[0][1] = y.x;
  m[0][2] = z.x;
  m[0][3] = 0.0f;
  m[1][0] = x.y;
  m[1][1] = y.y;
  m[1][2] = z.y;
  m[1][3] = 0.0f;
  m[2][0] = x.z;
  m[2][1] = y.z;
  m[2][2] = z.z;
  m[2][3] = 0.0f;
  m[3][0] = -x.dot(eye);
  m[3][1] = -y.dot(eye);
  m[3][2] = -z.dot(eye);
  m[3][3] = 1.0f;
}

bool ofMat44::setInverseOf(const ofMat44& src) {
  // The test is exact, so a column 3 off by rounding takes the general path.
  if (src.m[0][3] == 0.0f && src.m[1][3] == 0.0f && src.m[2][3] == 0.0f && src.m[3][3] == 1.0f)
    return invertAffine(src, *this);
  return invertGeneral(src, *this);
}

ofMat44 product(const ofMat44& a, const ofMat44& b) {
  ofMat44 r;
  r.setProduct(a, b);
  return r;
}

// The success flag is dropped here; callers who must detect a singular matrix need setInverseOf.
ofMat44 inverseOf(const ofMat44& src) {
  ofMat44 r;
  r.setInverseOf(src);
  return r;
}

bool invertAffine(const ofMat44& src, ofMat44& dst) {
  if (&src == &dst) {
    const ofMat44 copy = src;
    return invertAffine(copy, dst);
  }
  float r00 = src.m[0][0], r01 = src.m[0][1], r02 = src.m[0][2];
  float r10 = src.m[1][0], r11 = src.m[1][1], r12 = src.m[1][2];
  float r20 = src.m[2][0], r21 = src.m[2][1], r22 = src.m[2][2];

  dst.m[0][0] = r11 * r22 - r12 * r21;
  dst.m[0][1] = r02 * r21 - r01 * r22;
  dst.m[0][2] = r01 * r12 - r02 * r11;

  // The sum is the determinant, column 0 of the source times the first cofactor row.
  const float k = 1.0f / (r00 * dst.m[0][0] + r10 * dst.m[0][1] + r20 * dst.m[0][2]);
  // Each remaining cofactor term has exactly one factor from column 0, so scaling that column
  // divides them all by the determinant. For diag(2, 4, 5), k is 1/40, r00 becomes 0.05 and
  // dst.m[1][1] is 0.05 * 5 = 0.25.
  r00 *= k;
  r10 *= k;
  r20 *= k;
  dst.m[0][0] *= k;
  dst.m[0][1] *= k;
  dst.m[0][2] *= k;
  dst.m[0][3] = 0.0f;

  dst.m[1][0] = r12 * r20 - r10 * r22;
  dst.m[1][1] = r00 * r22 - r02 * r20;
  dst.m[1][2] = r02 * r10 - r00 * r12;
  dst.m[1][3] = 0.0f;
  dst.m[2][0] = r10 * r21 - r11 * r20;
  dst.m[2][1] = r01 * r20 - r00 * r21;
  dst.m[2][2] = r00 * r11 - r01 * r10;
  dst.m[2][3] = 0.0f;
  dst.m[3][3] = 1.0f;

  const float tx = src.m[3][0], ty = src.m[3][1], tz = src.m[3][2];
  // Uses the finished 3x3 inverse, so it must come last.
  for (int c = 0; c < 3; ++c) dst.m[3][c] = -(tx * dst.m[0][c] + ty * dst.m[1][c] + tz * dst.m[2][c]);
  return true;
}

bool invertGeneral(const ofMat44& src, ofMat44& dst) {
  if (&src == &dst) {
    const ofMat44 copy = src;
    return invertGeneral(copy, dst);
  }
  dst = src;
  // Elimination runs in place in dst, with the inverse's columns replacing those already reduced.
  float(&d)[4][4] = dst.m;
  int use[4] = {0, 0, 0, 0};
  int rowOf[4] = {0, 0, 0, 0};
  int colOf[4] = {0, 0, 0, 0};

  for (int pass = 0; pass < 4; ++pass) {
    float big = 0.0f;
    int irow = 0, icol = 0;
    for (int j = 0; j < 4; ++j) {
      if (use[j] == 1) continue;
      for (int k = 0; k < 4; ++k) {
        if (use[k] == 0) {
          // Accepting equality with zero means an all-zero remainder still yields an unused pivot
          // position, which the zero test below then rejects.
          if (std::fabs(d[j][k]) >= big) {
            big = std::fabs(d[j][k]);
            irow = j;
            icol = k;
          }
        } else if (use[k] > 1) {
          // Reached when an earlier pass saw only NaN candidates: every comparison failed, irow
          // and icol stayed 0, and column 0 was counted twice.
          return false;
        }
      }
    }
    ++use[icol];
    // Moves the pivot onto the diagonal, so one use[] array can mark both rows and columns as
    // done.
    if (irow != icol)
      for (int c = 0; c < 4; ++c) std::swap(d[irow][c], d[icol][c]);
    rowOf[pass] = irow;
    colOf[pass] = icol;

    if (d[icol][icol] == 0.0f) return false;
    const float inv = 1.0f / d[icol][icol];
    // Set to 1 before scaling so that the slot ends up holding the reciprocal: a pivot row
    // starting (4, 8) becomes (0.25, 2).
    d[icol][icol] = 1.0f;
    for (int c = 0; c < 4; ++c) d[icol][c] *= inv;

    for (int ll = 0; ll < 4; ++ll) {
      if (ll == icol) continue;
      const float f = d[ll][icol];
      // Cleared first, so the subtraction leaves -f times the reciprocal, this row's entry of the
      // inverse.
      d[ll][icol] = 0.0f;
      for (int c = 0; c < 4; ++c) d[ll][c] -= f * d[icol][c];
    }
  }
  // Row swaps of the source are column swaps of its inverse, so they are undone on columns, last
  // swap first.
  for (int pass = 3; pass >= 0; --pass) {
    if (rowOf[pass] != colOf[pass])
      for (int r = 0; r < 4; ++r) std::swap(d[r][rowOf[pass]], d[r][colOf[pass]]);
  }
  return true;
}
