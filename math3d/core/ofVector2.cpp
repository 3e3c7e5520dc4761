// ofVector2: out-of-line operations.
#include "ofVector2.h"

#include "ofMathHelpers.h"

// atan2 of cross and dot needs no unit vectors: (2, 0) to (0, 3) gives atan2(6, 0), 90 degrees.
float ofVector2::angleTo(const ofVector2& o) const {
  const double cross = static_cast<double>(x) * o.y - static_cast<double>(o.x) * y;
  const double dotp = static_cast<double>(x) * o.x + static_cast<double>(o.y) * y;
  return radToDeg(static_cast<float>(std::atan2(cross, dotp)));
}
