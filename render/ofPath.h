// A minimal filled/outlined shape: a tessellated fill mesh plus outline polylines, with its own colours.
#pragma once

#include <memory>
#include <vector>

#include "ofColor.h"
#include "ofPolyline.h"

// Holds one shape's geometry and drawing settings without acting on them. Callers fill the mesh
// and the outlines through the mutable references and set colours, stroke and winding beside them.
// Changing a setting here does not rebuild geometry that is already stored.
class ofMesh;

class ofPath {
 public:
  ofPath();
  // Defined in the .cpp, where ofMesh is complete, because unique_ptr cannot delete a type that is
  // only forward-declared.
  ~ofPath();
  // Deleting the copies also leaves the class without implicit moves, so a path stays where it was
  // built.
  ofPath(const ofPath&) = delete;
  ofPath& operator=(const ofPath&) = delete;

  void setMode(int mode) { pathMode = mode; }  // 0 composite, 1 polylines
  int getMode() const { return pathMode; }
  void setUseShapeColor(bool use) { useShapeColor = use; }  // path carries its own colours
  bool getUseShapeColor() const { return useShapeColor; }
  void setFilled(bool fill) { filled = fill; }
  bool isFilled() const { return filled; }
  void setStrokeWidth(float w) { strokeWidth = w; }  // pixels; 0 draws no outline
  float getStrokeWidth() const { return strokeWidth; }
  void setWindingMode(int mode) { windingMode = mode; }
  int getWindingMode() const { return windingMode; }
  void setCurveResolution(int res) { curveResolution = res; }
  int getCurveResolution() const { return curveResolution; }
  void setFillColor(const ofRgbaByte& c) { fillColor = c; }
  const ofRgbaByte& getFillColor() const { return fillColor; }
  void setStrokeColor(const ofRgbaByte& c) { strokeColor = c; }
  const ofRgbaByte& getStrokeColor() const { return strokeColor; }

  ofMesh& tessellation() { return *fillMesh; }  // fill triangles
  const ofMesh& tessellation() const { return *fillMesh; }
  // Growing this list can reallocate it, which invalidates references to single outlines.
  std::vector<ofPolyline>& outlines() { return outlineList; }  // outlines to stroke
  const std::vector<ofPolyline>& outlines() const { return outlineList; }

 private:
  int pathMode = 0;
  bool useShapeColor = true;
  bool filled = true;
  float strokeWidth = 0.0f;
  int windingMode = 0;
  int curveResolution = 20;
  ofRgbaByte fillColor;
  ofRgbaByte strokeColor;
  // Created by the constructor and not replaced afterwards, so tessellation() dereferences it
  // without a null test.
  std::unique_ptr<ofMesh> fillMesh;
  std::vector<ofPolyline> outlineList;
};
