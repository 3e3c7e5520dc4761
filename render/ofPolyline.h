// A list of 3D points, open or closed; holds the renderer's unit-circle table.
#pragma once

#include <cstddef>
#include <vector>

struct ofVector3;

class ofPolyline {
 public:
  ofPolyline();
  ~ofPolyline();
  ofPolyline(const ofPolyline& other);
  ofPolyline& operator=(const ofPolyline& other);

  void clear();                               // removes every point; closed flag unchanged
  void addVertex(float x, float y, float z);  // appends one point
  // Appends a clockwise arc (angles grow clockwise on a y-down screen) of `segments` segments
  // from angleBegin to angleEnd (degrees) around (cx, cy, cz): segments + 1 points.
  void arc(float cx, float cy, float cz, float radiusX, float radiusY, float angleBegin, float angleEnd, int segments);
  size_t size() const;                           // number of points
  const ofVector3& operator[](size_t i) const;   // point i (no bounds check)
  const std::vector<ofVector3>& points() const;  // all points, contiguous
  void setClosed(bool closed);                   // closed polylines draw as a loop
  bool isClosed() const;

 private:
  std::vector<ofVector3> pts;
  bool closed = false;
};
