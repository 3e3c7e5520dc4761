// Scalar helpers and the 2D/3D vector types against hand-worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ofMathHelpers.h"
#include "ofVector2.h"
#include "ofVector3.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct AngleCase {
  const char* name;
  float in;
  float out;
};
const AngleCase kDegToRad[] = {
    {"zero", 0.0f, 0.0f},
    {"half turn", 180.0f, 3.14159265f},
    {"right angle", 90.0f, 1.57079633f},
    {"negative", -45.0f, -0.785398163f},
};
const AngleCase kRadToDeg[] = {
    {"zero", 0.0f, 0.0f},
    {"pi", 3.14159265f, 180.0f},
    {"one radian", 1.0f, 57.2957795f},
    {"negative", -1.57079633f, -90.0f},
};

TEST(MathScalars, DegToRad) {
  for (const auto& c : kDegToRad) {
    SCOPED_TRACE(c.name);
    // EXPECT_FLOAT_EQ allows four representable steps, so the tolerance grows with the size of the
    // value.
    EXPECT_FLOAT_EQ(degToRad(c.in), c.out);
  }
}

TEST(MathScalars, RadToDeg) {
  for (const auto& c : kRadToDeg) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(radToDeg(c.in), c.out);
  }
}

TEST(MathScalars, RoundTripDegrees) {
  for (float d : {-720.0f, -33.5f, 0.25f, 60.0f, 359.0f}) {
    SCOPED_TRACE(d);
    // The tolerance is absolute. Near 720 neighbouring floats are about 0.00006 apart, so 1e-4
    // leaves room for little more than one step.
    EXPECT_NEAR(radToDeg(degToRad(d)), d, 1e-4f);
  }
}

struct ClampCase {
  const char* name;
  float v, lo, hi, out;
};
// The last row fixes the order of the two tests: 0.5 is below lo = 3, so 3 is returned, although
// it exceeds hi = 1. Testing hi first would not change 0.5, but clamping with min applied last
// would give 1.
const ClampCase kClamps[] = {
    {"above", 5.0f, 0.0f, 1.0f, 1.0f},
    {"below", -2.0f, 0.0f, 1.0f, 0.0f},
    {"inside", 0.5f, 0.0f, 1.0f, 0.5f},
    {"on low edge", 0.0f, 0.0f, 1.0f, 0.0f},
    {"on high edge", 1.0f, 0.0f, 1.0f, 1.0f},
    {"channel index clamps to last", 7.0f, 0.0f, 2.0f, 2.0f},
    {"inverted bounds: lo wins first", 0.5f, 3.0f, 1.0f, 3.0f},
};

TEST(MathScalars, ClampValue) {
  for (const auto& c : kClamps) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clampValue(c.v, c.lo, c.hi), c.out);
  }
}

// NaN is neither below lo nor above hi, so both tests fail and the value comes back unchanged. A
// caller that uses the result as an index has to rule NaN out beforehand.
TEST(MathScalars, ClampValuePassesNaNThrough) { EXPECT_TRUE(std::isnan(clampValue(kNaN, 0.0f, 1.0f))); }

TEST(MathScalars, PlanarDistance) {
  EXPECT_FLOAT_EQ(planarDistance(0, 0, 3, 4), 5.0f);
  EXPECT_FLOAT_EQ(planarDistance(3, 4, 0, 0), 5.0f);
  // The differences are 3 and 4 again, so the distance is 5 with negative coordinates too.
  EXPECT_FLOAT_EQ(planarDistance(-1, -1, 2, 3), 5.0f);
  EXPECT_FLOAT_EQ(planarDistance(7, 7, 7, 7), 0.0f);
}

struct PowCase {
  const char* name;
  int n;
  int out;
};
// The result is the smallest power of two not below n, and at least 1, so zero and negatives give
// 1. 2^30 is the largest power of two an int can hold; doubling it would overflow, hence the
// saturation, where the result is smaller than n.
const PowCase kPowers[] = {
    {"negative", -5, 1},
    {"zero", 0, 1},
    {"one", 1, 1},
    {"two", 2, 2},
    {"three", 3, 4},
    {"300", 300, 512},
    {"512 stays", 512, 512},
    {"513", 513, 1024},
    {"640", 640, 1024},
    {"480", 480, 512},
    {"2^30 stays", 1 << 30, 1 << 30},
    {"just past 2^30 saturates there", (1 << 30) + 1, 1 << 30},
    {"the largest int saturates at 2^30", 2147483647, 1 << 30},
};

TEST(MathScalars, NextPowerOfTwo) {
  for (const auto& c : kPowers) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nextPowerOfTwo(c.n), c.out);
  }
}

struct NormCase {
  const char* name;
  ofVector3 in;
  ofVector3 out;
};
// The zero vector has no direction and is returned as it is, which avoids a division by zero. (0,
// 3, 4) has length 5 and gives (0, 0.6, 0.8).
const NormCase kNormalized[] = {
    {"zero stays zero", {0, 0, 0}, {0, 0, 0}},
    {"3-4-5", {0, 3, 4}, {0, 0.6f, 0.8f}},
    {"axis", {0, 0, -7}, {0, 0, -1}},
    {"already unit", {1, 0, 0}, {1, 0, 0}},
};

TEST(MathVector3, Normalized) {
  for (const auto& c : kNormalized) {
    SCOPED_TRACE(c.name);
    const ofVector3 n = c.in.normalized();
    EXPECT_FLOAT_EQ(n.x, c.out.x);
    EXPECT_FLOAT_EQ(n.y, c.out.y);
    EXPECT_FLOAT_EQ(n.z, c.out.z);
  }
}

TEST(MathVector3, LengthDotCross) {
  EXPECT_FLOAT_EQ(ofVector3(2, 3, 6).length(), 7.0f);
  // 1*4 - 2*5 + 3*6 = 12.
  EXPECT_FLOAT_EQ(ofVector3(1, 2, 3).dot(ofVector3(4, -5, 6)), 12.0f);
  const ofVector3 z = ofVector3(1, 0, 0).cross(ofVector3(0, 1, 0));
  EXPECT_EQ(z, ofVector3(0, 0, 1));
  // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3. Swapping the operands would
  // flip the signs.
  const ofVector3 c = cross(ofVector3(1, 2, 3), ofVector3(4, 5, 6));
  EXPECT_EQ(c, ofVector3(-3, 6, -3));
}

TEST(MathVector3, ArithmeticAndIndex) {
  ofVector3 v(1, 2, 3);
  // Changes v itself to (2, 3, 4), and the checks below build on that value; the binary operators
  // and the negation leave it alone.
  v += ofVector3(1, 1, 1);
  EXPECT_EQ(v, ofVector3(2, 3, 4));
  EXPECT_EQ(v * 2.0f, ofVector3(4, 6, 8));
  EXPECT_EQ(0.5f * v, ofVector3(1, 1.5f, 2));
  EXPECT_EQ(v - ofVector3(2, 3, 4), ofVector3(0, 0, 0));
  EXPECT_EQ(-v, ofVector3(-2, -3, -4));
  // The index operator returns a reference into the vector, so this write must be visible through
  // the named member z.
  v[2] = 9;
  EXPECT_EQ(v[0], 2.0f);
  EXPECT_EQ(v[1], 3.0f);
  EXPECT_EQ(v.z, 9.0f);
}

struct AngleToCase {
  const char* name;
  ofVector2 from, to;
  float degrees;
};
// The angle is signed, positive when turning from x towards y, so swapping the vectors flips 90 to
// -90. Opposite vectors give +180. Lengths cancel out, and parallel vectors such as (2, 2) and (3,
// 3) give 0.
const AngleToCase kAngleTo[] = {
    {"x to y is +90", {1, 0}, {0, 1}, 90.0f},
    {"y to x is -90", {0, 1}, {1, 0}, -90.0f},
    {"opposite is 180", {1, 0}, {-1, 0}, 180.0f},
    {"diagonal 45", {1, 0}, {1, 1}, 45.0f},
    {"length does not matter", {5, 0}, {0, 0.5f}, 90.0f},
    {"same direction 0", {2, 2}, {3, 3}, 0.0f},
};

TEST(MathVector2, AngleTo) {
  for (const auto& c : kAngleTo) {
    SCOPED_TRACE(c.name);
    // An absolute tolerance, because the expected 0 degrees would leave a relative one no room.
    EXPECT_NEAR(c.from.angleTo(c.to), c.degrees, 1e-4f);
  }
}

TEST(MathVector2, LengthAndArithmetic) {
  EXPECT_FLOAT_EQ(ofVector2(3, 4).length(), 5.0f);
  EXPECT_EQ(ofVector2(3, 4) - ofVector2(1, 1), ofVector2(2, 3));
  EXPECT_EQ(ofVector2(3, 4) + ofVector2(1, 1), ofVector2(4, 5));
  EXPECT_EQ(ofVector2(3, 4) * 2.0f, ofVector2(6, 8));
}

}  // namespace
