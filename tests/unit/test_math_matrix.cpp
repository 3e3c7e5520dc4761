// ofMat44 and ofQuat: hand-worked values and identities (inverse times matrix, R(a*b) = R(a)*R(b)).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ofMat44.h"
#include "ofMathHelpers.h"
#include "ofQuat.h"
#include "ofVector3.h"

namespace {

// Builds a matrix from values listed row by row. The list must hold exactly 16: the loop has no
// bound of its own, so more would write past f, and fewer would leave elements unset.
ofMat44 rows(std::initializer_list<float> v) {
  float f[16];
  int i = 0;
  for (float x : v) f[i++] = x;
  return ofMat44(f);
}

// Plain double-precision reference product, independent of the in-place schemes.
ofMat44 referenceProduct(const ofMat44& a, const ofMat44& b) {
  // The result is separate from both inputs, so a and b may be the same object, as in the squaring
  // test.
  ofMat44 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // The sum is kept in double and rounded to float once per element, so the reference carries
      // less rounding error than a float product.
      double s = 0;
      for (int k = 0; k < 4; ++k) s += static_cast<double>(a.m[i][k]) * b.m[k][j];
      r.m[i][j] = static_cast<float>(s);
    }
  return r;
}

::testing::AssertionResult matNear(const ofMat44& a, const ofMat44& b, float tol) {
  // The comparison is written as "not within tolerance" so that NaN fails: a NaN difference makes
  // <= false, whereas a plain > test would let it pass. A tolerance of 0 asks for equal values.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tol))
        return ::testing::AssertionFailure()
               << "element [" << r << "][" << c << "]: " << a.m[r][c] << " vs " << b.m[r][c];
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult vecNear(const ofVector3& a, const ofVector3& b, float tol) {
  // Success needs three true comparisons, so a NaN in either vector ends in the failure below.
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

::testing::AssertionResult quatNear(const ofQuat& a, const ofQuat& b, float tol) {
  // Compares component by component, so q and -q count as different although they describe the
  // same rotation.
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol &&
      std::fabs(a.w - b.w) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                       << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// The angle is in degrees and the axis need not have unit length. Returning by value means the
// result does not depend on the temporary it was made from.
ofQuat axisAngle(float deg, float x, float y, float z) { return ofQuat().makeAxisAngle(deg, x, y, z); }
ofMat44 rotation(const ofQuat& q) {
  ofMat44 m;
  m.makeRotation(q);
  return m;
}
// The offset sits in row 3, which fits points treated as row vectors: in a * b the left matrix
// acts first.
ofMat44 translation(float x, float y, float z) {
  ofMat44 m;
  m.setTranslationRow({x, y, z});
  return m;
}
ofMat44 scaling(float x, float y, float z) {
  ofMat44 m;
  m.makeScaling({x, y, z});
  return m;
}

// Column 3 is (0.5, 0, 1, 3) and not (0, 0, 0, 1), so this matrix exercises the homogeneous terms
// and the general inverse. It must stay above kGeneralCases, which copies it: objects in one
// source file are initialised from top to bottom.
const ofMat44 kGeneral = rows({2, -1, 0, 0.5f,  //
                               1, 3, 2, 0,      //
                               0, 1, 4, 1,      //
                               5, -2, 1, 3});
const ofMat44 kOther = rows({1, 0, 2, 0,     //
                             -1, 1, 0, 3,    //
                             0.5f, 2, 1, 1,  //
                             4, 0, -3, 2});

// ---- Quaternions ----

struct AxisAngleCase {
  const char* name;
  float deg, ax, ay, az;
  ofQuat out;
};
// The expected values are the unit axis times sin(deg/2), with w = cos(deg/2). For -60 about (0,
// 3, 0) the axis becomes (0, 1, 0), so y = sin(-30) = -0.5 and w = cos(30) = 0.8660254. An axis
// too short to normalise gives the identity whatever the angle.
const AxisAngleCase kAxisAngles[] = {
    {"zero axis gives identity", 90, 0, 0, 0, {0, 0, 0, 1}},
    {"axis below 1e-7 gives identity", 90, 0, 5e-8f, 0, {0, 0, 0, 1}},
    {"unnormalised z axis", 90, 0, 0, 2, {0, 0, 0.7071068f, 0.7071068f}},
    {"half turn about x", 180, 1, 0, 0, {1, 0, 0, 0}},
    {"zero angle", 0, 0, 1, 0, {0, 0, 0, 1}},
    {"negative angle about y", -60, 0, 3, 0, {0, -0.5f, 0, 0.8660254f}},
};

TEST(MathQuat, MakeAxisAngle) {
  for (const auto& c : kAxisAngles) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(quatNear(axisAngle(c.deg, c.ax, c.ay, c.az), c.out, 1e-6f));
  }
}

TEST(MathQuat, NaNAxisTakesTheRotationBranch) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN is not smaller than the length limit, so the axis is not taken for a zero one. The NaN
  // reaches the result, where a caller can notice it, and is not turned into an identity.
  const ofQuat q = axisAngle(90, nan, 0, 0);
  EXPECT_TRUE(std::isnan(q.x));
  EXPECT_FALSE(q.isIdentity());
}

TEST(MathQuat, DefaultIsIdentityAndNeutral) {
  const ofQuat id;
  EXPECT_TRUE(id.isIdentity());
  const ofQuat a = axisAngle(33, 1, 2, 3);
  // Tolerance 0 is possible because multiplying by (0, 0, 0, 1) only adds zeros and multiplies by
  // one, which does not round.
  EXPECT_TRUE(quatNear(a * id, a, 0));
  EXPECT_TRUE(quatNear(id * a, a, 0));
}

TEST(MathQuat, ProductComposesAnglesAboutOneAxis) {
  // Two quarter turns make a half turn: half the angle is 90 degrees, so z = sin(90) = 1 and w =
  // cos(90) = 0.
  const ofQuat q = axisAngle(90, 0, 0, 1) * axisAngle(90, 0, 0, 1);
  EXPECT_TRUE(quatNear(q, {0, 0, 1, 0}, 1e-6f));
  ofQuat m = axisAngle(30, 0, 1, 0);
  // Rotations about one axis commute, so this checks that the angles add (30 + 60 = 90) but says
  // nothing about operand order.
  m.multiplyInPlace(axisAngle(60, 0, 1, 0));
  EXPECT_TRUE(quatNear(m, axisAngle(90, 0, 1, 0), 1e-6f));
}

TEST(MathQuat, ProductRotatesByTheLeftOperandFirst) {
  // 90 about x takes y to z; then 90 about z leaves z alone: y -> z.
  // The other order: 90 about z takes y to -x; then 90 about x leaves x: y -> -x.
  const ofQuat ax = axisAngle(90, 1, 0, 0), az = axisAngle(90, 0, 0, 1);
  EXPECT_TRUE(vecNear(rotation(ax * az).transformPoint({0, 1, 0}), {0, 0, 1}, 1e-6f));
  EXPECT_TRUE(vecNear(rotation(az * ax).transformPoint({0, 1, 0}), {-1, 0, 0}, 1e-6f));
}

struct PairCase {
  const char* name;
  ofQuat a, b;
};
// The non-unit row works because the rotation does not depend on a quaternion's length: the second
// one has length sqrt(1 + 1 + 0.25) = 1.5, and the product's length is the product of both
// lengths, so it cancels in each matrix.
const PairCase kPairs[] = {
    {"x then z", axisAngle(90, 1, 0, 0), axisAngle(90, 0, 0, 1)},
    {"oblique axes", axisAngle(37, 1, 2, 3), axisAngle(-121, -2, 0.5f, 1)},
    {"identity and rotation", ofQuat(), axisAngle(45, 0, 1, 0)},
    {"non-unit quaternions", ofQuat(0.2f, 0.4f, -0.1f, 2.0f), ofQuat(1, 0, 1, 0.5f)},
    {"tiny angle", axisAngle(1e-3f, 0, 1, 0), axisAngle(179.9f, 1, 1, 0)},
};

TEST(MathQuat, RotationOfProductIsProductOfRotations) {
  for (const auto& c : kPairs) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(matNear(rotation(c.a * c.b), rotation(c.a) * rotation(c.b), 2e-6f));
  }
}

TEST(MathQuat, ThreeAxisAnglesMultipliesLeftToRight) {
  const ofVector3 y(0, 1, 0), x(1, 0, 0), z(0, 0, 1);
  // The first angle and axis pair is the leftmost factor, so a point is turned 30 about y first,
  // then 40 about x, then 50 about z. Swapping pairs changes the result.
  const ofQuat q = ofQuat().makeThreeAxisAngles(30, y, 40, x, 50, z);
  EXPECT_TRUE(quatNear(q, axisAngle(30, 0, 1, 0) * axisAngle(40, 1, 0, 0) * axisAngle(50, 0, 0, 1), 1e-7f));
  // Only one non-zero angle: just that rotation.
  EXPECT_TRUE(quatNear(ofQuat().makeThreeAxisAngles(0, y, 0, x, 90, z), axisAngle(90, 0, 0, 1), 1e-7f));
}

// ---- Rotation blocks ----

TEST(MathMat44, DefaultIsIdentity) {
  const ofMat44 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
  // data() must point at the matrix's own first element, so that the 16 floats can be read row by
  // row without a copy.
  EXPECT_EQ(m.data(), &m.m[0][0]);
}

TEST(MathMat44, RotationAboutZMapsXToY) {
  EXPECT_TRUE(vecNear(rotation(axisAngle(90, 0, 0, 1)).transformPoint({1, 0, 0}), {0, 1, 0}, 1e-6f));
}

TEST(MathMat44, RotationBlockByHand) {
  // 90 about y: x -> -z, z -> x. Rows are the images of the axes.
  const ofMat44 r = rotation(axisAngle(90, 0, 1, 0));
  EXPECT_TRUE(matNear(r, rows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}), 1e-6f));
}

TEST(MathMat44, ZeroQuaternionWritesIdentityBlockOnly) {
  // Starts from a matrix without convenient zeros, so an element written by mistake outside the
  // 3x3 block would show.
  ofMat44 m = kGeneral;
  m.setRotationBlock(ofQuat(0, 0, 0, 0));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Inside the upper-left 3x3 block the identity is expected, since a zero quaternion has no
      // length to divide by. Row 3 and column 3 must keep their old values.
      const float expected = (r < 3 && c < 3) ? (r == c ? 1.0f : 0.0f) : kGeneral.m[r][c];
      EXPECT_EQ(m.m[r][c], expected) << r << "," << c;
    }
}

TEST(MathMat44, NonUnitQuaternionGivesTheSameRotation) {
  const ofQuat u = axisAngle(70, 1, -1, 2);
  // Tripling the four components makes the length 3 but leaves the direction alone, so the
  // rotation block must divide the length out.
  const ofQuat scaled(u.x * 3, u.y * 3, u.z * 3, u.w * 3);
  EXPECT_TRUE(matNear(rotation(scaled), rotation(u), 1e-6f));
}

TEST(MathMat44, AppendRotationOfIdentityChangesNothing) {
  ofMat44 m = kGeneral;
  m.appendRotation(ofQuat());
  // Exact equality, not a tolerance: appending the identity must not even introduce rounding.
  EXPECT_EQ(m, kGeneral);
  m.appendRotation(axisAngle(25, 0, 1, 1));
  EXPECT_TRUE(matNear(m, referenceProduct(kGeneral, rotation(axisAngle(25, 0, 1, 1))), 1e-5f));
}

// ---- Products ----

TEST(MathMat44, ProductByHand) {
  const ofMat44 a = rows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1});
  const ofMat44 b = rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1});
  // Whole numbers keep the result exact. Element [3][0], for instance, is 3*2 + 1*1 = 7, and
  // [0][1] is 2*3 = 6.
  EXPECT_EQ(a * b, rows({2, 6, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 1, 1, 1}));
}

TEST(MathMat44, ProductAgreesWithReferenceInEveryAliasing) {
  const ofMat44 ref = referenceProduct(kGeneral, kOther);
  struct Way {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture; they use the constants at namespace
    // scope.
    ofMat44 (*run)();
  };
  const Way ways[] = {
      {"free product", [] { return product(kGeneral, kOther); }},
      {"setProduct into third",
       [] {
         ofMat44 r;
         r.setProduct(kGeneral, kOther);
         return r;
       }},
      {"setProduct with this as A",
       [] {
         ofMat44 a = kGeneral;
         // The destination is also the left operand. Each row is still needed for the rest of its
         // own products, so it may not be overwritten element by element while being read.
         a.setProduct(a, kOther);
         return a;
       }},
      {"setProduct with this as B",
       [] {
         ofMat44 b = kOther;
         // Here the right operand is overwritten, so the columns are what must be kept until their
         // products are done. A scheme that saves only the current row would fail in this case.
         b.setProduct(kGeneral, b);
         return b;
       }},
      {"postMultiplyBy",
       [] {
         ofMat44 a = kGeneral;
         // Gives a * kOther, while preMultiplyBy in the next entry puts its argument on the left.
         // Both are set up to reach the same reference product.
         a.postMultiplyBy(kOther);
         return a;
       }},
      {"preMultiplyBy",
       [] {
         ofMat44 b = kOther;
         b.preMultiplyBy(kGeneral);
         return b;
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    EXPECT_TRUE(matNear(w.run(), ref, 1e-5f));
  }
}

TEST(MathMat44, SquaringInPlace) {
  const ofMat44 ref = referenceProduct(kGeneral, kGeneral);
  ofMat44 a = kGeneral;
  // Both operands are the destination, so neither the row nor the column scheme is enough alone: a
  // finished row is needed again as part of the right operand.
  a.setProduct(a, a);
  EXPECT_TRUE(matNear(a, ref, 1e-5f));
  ofMat44 b = kGeneral;
  b.postMultiplyBy(b);
  EXPECT_TRUE(matNear(b, ref, 1e-5f));
  ofMat44 c = kGeneral;
  c.preMultiplyBy(c);
  EXPECT_TRUE(matNear(c, ref, 1e-5f));
}

TEST(MathMat44, AppendTranslationAndScaleMatchProducts) {
  struct Case {
    const char* name;
    float x, y, z;
  };
  // Appending a translation adds column 3 times the offset to the first three columns. Row 0 of
  // kGeneral, (2, -1, 0, 0.5), with offset (1, -2, 3) becomes (2.5, -2, 1.5, 0.5). Zero is allowed
  // as a scale factor too, although the result then has no inverse.
  const Case cases[] = {{"all", 1, -2, 3}, {"one zero", 0, 4, -1}, {"all zero", 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ofMat44 t = kGeneral;
    t.appendTranslation(c.x, c.y, c.z);
    EXPECT_TRUE(matNear(t, referenceProduct(kGeneral, translation(c.x, c.y, c.z)), 1e-5f));
    ofMat44 s = kGeneral;
    s.appendScale(c.x, c.y, c.z);
    EXPECT_TRUE(matNear(s, referenceProduct(kGeneral, scaling(c.x, c.y, c.z)), 1e-6f));
  }
}

TEST(MathMat44, TranslationRowOnlyTouchesRowThree) {
  ofMat44 m = kGeneral;
  m.setTranslationRow({7, 8, 9});
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // 7.0f + c yields 7, 8 and 9 for columns 0 to 2; element [3][3] has to stay as it was.
      const float expected = (r == 3 && c < 3) ? 7.0f + c : kGeneral.m[r][c];
      EXPECT_EQ(m.m[r][c], expected);
    }
  EXPECT_EQ(m.translationRow(), ofVector3(7, 8, 9));
}

TEST(MathMat44, ScalingAndAxisScales) {
  const ofMat44 s = scaling(2, 3, 4);
  EXPECT_EQ(s, rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));
  ofMat44 rs = rotation(axisAngle(40, 1, 1, 0));
  // Appending the scale multiplies the columns of the rotation by 2, 3 and 4. Its columns have
  // unit length, so axisScales must measure columns to return these factors; the row lengths would
  // mix them.
  rs.appendScale(2, 3, 4);
  EXPECT_TRUE(vecNear(rs.axisScales(), {2, 3, 4}, 1e-5f));
}

// ---- transformPoint ----

struct PointCase {
  const char* name;
  ofMat44 m;
  ofVector3 in, out;
};
// "Scale then translate" shows the order: (1, 1, 1) is doubled to (2, 2, 2) and then moved to (3,
// 2, 2). In the last row w comes out as 4, and (4, 8, 12) / 4 gives (1, 2, 3).
const PointCase kPoints[] = {
    {"identity", ofMat44(), {1, 2, 3}, {1, 2, 3}},
    {"translation", translation(10, 20, 30), {1, 2, 3}, {11, 22, 33}},
    {"scale then translate", scaling(2, 2, 2) * translation(1, 0, 0), {1, 1, 1}, {3, 2, 2}},
    {"homogeneous divide", rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4}), {4, 8, 12}, {1, 2, 3}},
};

TEST(MathMat44, TransformPoint) {
  for (const auto& c : kPoints) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(vecNear(c.m.transformPoint(c.in), c.out, 1e-6f));
  }
}

// ---- Projections ----

TEST(MathMat44, OrthographicByHand) {
  // Filled with other values first, so an element that makeOrthographic failed to write would show
  // up.
  ofMat44 m = kGeneral;
  m.makeOrthographic(0, 1024, 0, 768, -1, 1);
  EXPECT_TRUE(matNear(m, rows({2.0f / 1024, 0, 0, 0, 0, 2.0f / 768, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1}), 1e-7f));
  // The corner maps to 1024 * 2/1024 - 1 = 1 in x, and likewise in y. A larger y gives a larger
  // result, so there is no vertical flip.
  EXPECT_TRUE(vecNear(m.transformPoint({1024, 768, 0}), {1, 1, 0}, 1e-6f));
}

TEST(MathMat44, FrustumByHand) {
  ofMat44 m = kGeneral;
  m.makeViewFrustum(-2, 2, -1, 1, 1, 3);
  // With near 1 and far 3: 2*1/4 = 0.5, 2*1/2 = 1, -(3+1)/(3-1) = -2 and -2*3*1/(3-1) = -3. The -1
  // in row 2 makes w equal to -z, so the point at z = -3 gets (6 - 3) / 3 = 1.
  EXPECT_TRUE(matNear(m, rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0}), 1e-7f));
  // The near plane's top-right corner lands on (1, 1, -1), the far plane on depth +1.
  EXPECT_TRUE(vecNear(m.transformPoint({2, 1, -1}), {1, 1, -1}, 1e-6f));
  EXPECT_NEAR(m.transformPoint({0, 0, -3}).z, 1.0f, 1e-6f);
}

TEST(MathMat44, PerspectiveFov) {
  // The near distance is a hundredth of the distance at which 768 units fill a 60 degree view: 384
  // / tan(30) is about 665.1, so n is about 6.651.
  const double n = 768.0 / (2.0 * std::tan(M_PI / 6)) / 100.0, f = 20000;
  ofMat44 m;
  m.makePerspectiveFov(60, 1024.0 / 768.0, n, f);
  const float cot30 = 1.7320508f;
  EXPECT_NEAR(m.m[1][1], cot30, 1e-6f);
  // The horizontal factor is the vertical one divided by the aspect ratio; 768/1024 is the 0.75
  // here.
  EXPECT_NEAR(m.m[0][0], cot30 * 0.75f, 1e-6f);
  EXPECT_NEAR(m.m[2][2], -(f + n) / (f - n), 1e-6f);
  EXPECT_EQ(m.m[2][3], -1.0f);
  EXPECT_NEAR(m.m[3][2], -2 * f * n / (f - n), 1e-4f);
  EXPECT_EQ(m.m[3][3], 0.0f);
  // These two terms are zero because the view is symmetric about its axis; an off-centre frustum
  // would fill them.
  EXPECT_EQ(m.m[2][0], 0.0f);
  EXPECT_EQ(m.m[2][1], 0.0f);
}

TEST(MathMat44, LookAtMapsEyeToOriginAndCentreAhead) {
  struct Case {
    const char* name;
    ofVector3 eye, centre, up;
  };
  const Case cases[] = {
      {"on +z", {0, 0, 10}, {0, 0, 0}, {0, 1, 0}},
      {"on +x", {10, 0, 0}, {0, 0, 0}, {0, 1, 0}},
      {"offset and oblique", {3, 4, 5}, {-1, 2, 0}, {0, 1, 0}},
      {"screen eye", {512, 384, 665.1f}, {512, 384, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ofMat44 v;
    v.makeViewLookAt(c.eye, c.centre, c.up);
    // A view matrix keeps distances, so the centre must land this far down the negative z axis.
    // For the oblique case it is the length of (4, 2, 5), about 6.708.
    const float dist = (c.eye - c.centre).length();
    EXPECT_TRUE(vecNear(v.transformPoint(c.eye), {0, 0, 0}, 1e-3f));
    EXPECT_TRUE(vecNear(v.transformPoint(c.centre), {0, 0, -dist}, 1e-3f));
  }
  ofMat44 v;
  v.makeViewLookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
  // Seen from +z with y up, the camera axes already match the world axes, so only the offset
  // remains and the comparison can be exact.
  EXPECT_EQ(v, translation(0, 0, -10));
}

// ---- Inverse ----

struct InverseCase {
  const char* name;
  ofMat44 m;
};
ofMat44 lookAt(ofVector3 e, ofVector3 c) {
  ofMat44 v;
  v.makeViewLookAt(e, c, {0, 1, 0});
  return v;
}
ofMat44 frustum() {
  ofMat44 v;
  v.makePerspectiveFov(60, 4.0 / 3.0, 6.65, 20000);
  return v;
}
// Each of these has (0, 0, 0, 1) as column 3, the form that the affine inverse relies on.
// BothPathsAgreeOnAffineMatrices runs them through both methods, so a matrix with another last
// column does not belong here.
const std::vector<InverseCase> kAffine = {
    {"identity", ofMat44()},
    {"translation", translation(1, -2, 3)},
    {"scale rotate translate", scaling(2, 0.5f, 3) * rotation(axisAngle(33, 1, 2, -1)) * translation(5, 6, -7)},
    {"look-at", lookAt({3, 4, 5}, {-1, 2, 0})},
    {"shear", rows({1, 0.5f, 0, 0, 0, 1, 0, 0, 0.25f, 0, 1, 0, 9, 8, 7, 1})},
};
// Column 3 differs from (0, 0, 0, 1) in each row, which forces the general path. The last matrix
// has 0 at [0][0], so elimination cannot start without exchanging rows.
const std::vector<InverseCase> kGeneralCases = {
    {"general", kGeneral},
    {"column 3 ends in 2", rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 2})},
    {"perspective", frustum()},
    {"needs row swaps", rows({0, 1, 0, 0.5f, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0})},
};

TEST(MathMat44, InverseTimesMatrixIsIdentity) {
  for (const auto* table : {&kAffine, &kGeneralCases}) {
    for (const auto& c : *table) {
      SCOPED_TRACE(c.name);
      ofMat44 inv;
      EXPECT_TRUE(inv.setInverseOf(c.m));
      // Checked from both sides, and with the reference product, so the result does not lean on
      // the matrix class's own multiplication.
      EXPECT_TRUE(matNear(referenceProduct(inv, c.m), ofMat44(), 2e-4f));
      EXPECT_TRUE(matNear(referenceProduct(c.m, inv), ofMat44(), 2e-4f));
      EXPECT_TRUE(matNear(inverseOf(c.m), inv, 0));
    }
  }
}

TEST(MathMat44, AffineInverseByHand) {
  // Tolerance 0 is fair here: negating the offsets and inverting powers of two are exact in float.
  EXPECT_TRUE(matNear(inverseOf(translation(1, 2, 3)), translation(-1, -2, -3), 0));
  EXPECT_TRUE(matNear(inverseOf(scaling(2, 4, 8)), scaling(0.5f, 0.25f, 0.125f), 0));
  ofMat44 d;
  EXPECT_TRUE(invertAffine(scaling(2, 4, 8) * translation(1, 1, 1), d));
  // The inverse of a product reverses the factors, so the translation is undone before the scale.
  EXPECT_TRUE(matNear(d, translation(-1, -1, -1) * scaling(0.5f, 0.25f, 0.125f), 1e-7f));
}

TEST(MathMat44, BothPathsAgreeOnAffineMatrices) {
  for (const auto& c : kAffine) {
    SCOPED_TRACE(c.name);
    ofMat44 a, g;
    EXPECT_TRUE(invertAffine(c.m, a));
    EXPECT_TRUE(invertGeneral(c.m, g));
    EXPECT_TRUE(matNear(a, g, 1e-5f));
  }
}

TEST(MathMat44, NonAffineColumnGoesThroughGeneralPath) {
  // The affine path ignores m[3][3]; the general one honours it: the inverse of diag(1,1,1,2)
  // with a translation must scale row 3 accordingly.
  const ofMat44 m = rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 2});
  ofMat44 viaSet, viaGeneral, viaAffine;
  // The 2 at [3][3] must steer setInverseOf away from the affine path, so its result has to equal
  // invertGeneral's exactly and differ from invertAffine's.
  viaSet.setInverseOf(m);
  invertGeneral(m, viaGeneral);
  invertAffine(m, viaAffine);
  EXPECT_TRUE(matNear(viaSet, viaGeneral, 0));
  EXPECT_FALSE(matNear(viaSet, viaAffine, 1e-3f));
  // Row 3 of the inverse is the negated offset divided by 2, followed by 1/2: (1, 2, 3) becomes
  // (-0.5, -1, -1.5).
  EXPECT_TRUE(matNear(viaSet, rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, -1, -1.5f, 0.5f}), 1e-7f));
}

TEST(MathMat44, PermutationInverseIsTranspose) {
  const ofMat44 p = rows({0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0});
  ofMat44 inv;
  // The diagonal of p is zero, so the inverse depends on row exchanges. With entries of 0 and 1
  // nothing rounds, which allows tolerance 0 against the transpose.
  EXPECT_TRUE(invertGeneral(p, inv));
  ofMat44 t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[r][c] = p.m[c][r];
  EXPECT_TRUE(matNear(inv, t, 0));
}

TEST(MathMat44, SingularMatricesFailInGeneralPath) {
  // None of these has (0, 0, 0, 1) as column 3, so setInverseOf takes the general path as well.
  // "Equal rows" has no zero row or column at the start; one row vanishes only during elimination.
  const InverseCase singular[] = {
      {"zero row", rows({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 0, 1, 2})},
      {"zero column", rows({0, 2, 3, 4, 0, 1, 0, 0, 0, 6, 7, 8, 0, 0, 1, 2})},
      {"all zero", rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"equal rows", rows({1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 1, 2, 0, 0, 1})},
  };
  for (const auto& c : singular) {
    SCOPED_TRACE(c.name);
    ofMat44 d;
    // Only the return value is checked. What d holds after a failure is not fixed by this test, so
    // callers have to look at the result before using the matrix.
    EXPECT_FALSE(invertGeneral(c.m, d));
    EXPECT_FALSE(d.setInverseOf(c.m));
  }
}

TEST(MathMat44, InverseInPlace) {
  for (const auto* table : {&kAffine, &kGeneralCases}) {
    for (const auto& c : *table) {
      SCOPED_TRACE(c.name);
      ofMat44 m = c.m;
      // Source and destination are one object, so the inverse must not read elements it has
      // already replaced. The result has to equal the one written to a separate matrix, on both
      // paths.
      EXPECT_TRUE(m.setInverseOf(m));
      EXPECT_TRUE(matNear(m, inverseOf(c.m), 0));
    }
  }
}

}  // namespace
