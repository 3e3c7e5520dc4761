// Polyline: a list of 3D points, open or closed.
#include "ofPolyline.h"

#include <cmath>

#include "ofVector3.h"

// Keeps points in the order they are added and appends arcs as runs of straight segments. Both
// addVertex and arc add at the end, so successive calls chain into one line. The closed flag is
// separate from the points and survives clear().
ofPolyline::ofPolyline() = default;
ofPolyline::~ofPolyline() = default;
ofPolyline::ofPolyline(const ofPolyline& other) = default;
ofPolyline& ofPolyline::operator=(const ofPolyline& other) = default;

void ofPolyline::clear() { pts.clear(); }

void ofPolyline::addVertex(float x, float y, float z) { pts.emplace_back(x, y, z); }

// Angles are in degrees and both ends are included: 0 to 90 in 2 segments adds points at 0, 45 and
// 90.
void ofPolyline::arc(float cx, float cy, float cz, float radiusX, float radiusY, float angleBegin, float angleEnd,
                     int segments) {
  if (segments < 1) segments = 1;
  const double degToRad = 0.017453292519943295;
  const double span = static_cast<double>(angleEnd) - angleBegin;
  // The list may already hold points, so a full turn needs this index to copy the arc's own start
  // over its rounded end.
  const size_t first = pts.size();
  pts.reserve(pts.size() + static_cast<size_t>(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    const double a = (angleBegin + span * i / segments) * degToRad;
    pts.emplace_back(static_cast<float>(cx + radiusX * std::cos(a)), static_cast<float>(cy + radiusY * std::sin(a)),
                     cz);
  }
  // A full turn ends exactly where it began.
  if (std::fabs(std::fmod(span, 360.0)) == 0.0 && span != 0.0) pts.back() = pts[first];
}

size_t ofPolyline::size() const { return pts.size(); }
const ofVector3& ofPolyline::operator[](size_t i) const { return pts[i]; }
const std::vector<ofVector3>& ofPolyline::points() const { return pts; }
void ofPolyline::setClosed(bool c) { closed = c; }
bool ofPolyline::isClosed() const { return closed; }
