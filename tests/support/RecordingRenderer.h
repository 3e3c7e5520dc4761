// A renderer for tests that records every call (name and arguments as text) and keeps the little
// state queries need; it issues no GL calls. Install it with ofInstallRenderer.
#pragma once

#include <string>
#include <vector>

#include "ofBaseRenderer.h"
#include "ofVector3.h"

// Answers renderer calls without drawing: overrides append a line to calls through the private
// rec, and some setters also store their value. The getters for handedness, anchor mode and fill
// style answer from these stored values and leave no line, while the viewport queries are recorded
// and answer with a fixed 640 by 480. Mesh draws replace the lastMesh fields, so these describe
// the latest mesh only. Nothing here is locked, so calls and checks belong on one thread or need
// outside synchronisation.
class RecordingRenderer : public ofBaseRenderer {
 public:
  // Every call as "name(arg,arg,...)", in order; numbers printed with %g.
  std::vector<std::string> calls;
  // Number of recorded calls whose name (the text before '(') is `name`.
  int count(const std::string& name) const;
  // Recorded calls named `name`, in order.
  std::vector<std::string> named(const std::string& name) const;
  // Texts handed to drawBitmapText, in order.
  std::vector<std::string> texts;
  // Empties the call lines and texts only; the last mesh and the stored colour, width and modes
  // survive, so a test that clears midway still sees the earlier values.
  void clear() {
    calls.clear();
    texts.clear();
  }

  // Last mesh handed to drawVertexData / drawMesh (copied shape only).
  size_t lastMeshVertices = 0, lastMeshIndices = 0;
  // Stays -1 until the first mesh is remembered.
  int lastMeshPrimitive = -1;
  std::vector<ofVector3> lastMeshPoints;    // its vertices
  std::vector<ofRgbaFloat> lastMeshColors;  // its colours
  std::vector<ofVector3> lastMeshNormals;   // its normals
  std::vector<uint32_t> lastMeshIndexList;  // its indices
  // Takes copies, so the fields can still be checked after the mesh has changed or gone. Both mesh
  // draws call it before recording their line.
  void rememberMesh(const ofMesh& mesh);    // keeps the fields above from a drawn mesh

  std::string getRendererType() override { return "RECORD"; }
  void updateFrame() override { rec("updateFrame"); }
  void drawImage16(ofImage16&, float x, float y, float z, float w, float h, float sx, float sy, float sw,
                   float sh) override;
  void drawImageFloat(ofImageFloat&, float, float, float, float, float, float, float, float, float) override {
    // No arguments are kept, so the line is always drawImageFloat().
    rec("drawImageFloat");
  }
  void drawImage8(ofImage8&, float x, float y, float z, float w, float h, float sx, float sy, float sw,
                  float sh) override;
  void drawVertices(const std::vector<ofVector3>& points, int primitive) override;
  void drawMesh(const ofMesh& mesh, int polyMode, bool useColors, bool useTextures, bool useNormals) override;
  void drawVertexData(const ofMesh& mesh, bool useColors, bool useTextures, bool useNormals) override;
  void drawPath(const ofPath&) override { rec("drawPath"); }
  void drawPolyline(const ofPolyline&) override { rec("drawPolyline"); }
  void pushView() override { rec("pushView"); }
  void popView() override { rec("popView"); }
  void setViewport(float x, float y, float w, float h, bool invertY) override {
    // Booleans are written as 1 or 0: a viewport of 0, 0, 640, 480 with invertY set gives
    // setViewport(0,0,640,480,1).
    rec("setViewport", {x, y, w, h, invertY ? 1.0 : 0.0});
  }
  ofRectangle getViewportRect() override;
  // The query itself adds a line to calls, so tests that compare the whole list must expect it.
  // Keep 640 and 480 in step with getViewportRect, which repeats them.
  int viewportWidth() override {
    rec("viewportWidth");
    return 640;
  }
  int viewportHeight() override {
    rec("viewportHeight");
    return 480;
  }
  void setHandedness(int h) override {
    handedness = h;
    // The cast is required: inside braces C++ refuses to narrow an int variable to double. Floats
    // widen and need none.
    rec("setHandedness", {double(h)});
  }
  int getHandedness() override { return handedness; }
  void pushCurrentMatrix() override { rec("pushCurrentMatrix"); }
  void popCurrentMatrix() override { rec("popCurrentMatrix"); }
  void translateBy(float x, float y, float z) override { rec("translateBy", {x, y, z}); }
  void scaleBy(float x, float y, float z) override { rec("scaleBy", {x, y, z}); }
  void rotateAbout(float d, float x, float y, float z) override { rec("rotateAbout", {d, x, y, z}); }
  void rotateAboutX(float d) override { rec("rotateAboutX", {d}); }
  void setMatrixTarget(int t) override { rec("setMatrixTarget", {double(t)}); }
  void resetMatrix() override { rec("resetMatrix"); }
  void replaceMatrix(const ofMat44& m) override;
  void initClientStates() override { rec("initClientStates"); }
  void setDefaultScreen() override { rec("setDefaultScreen"); }
  void setRectAnchorMode(int m) override {
    rectAnchor = m;
    rec("setRectAnchorMode", {double(m)});
  }
  int getRectAnchorMode() override { return rectAnchor; }
  void setFillStyle(int s) override {
    fillStyle = s;
    rec("setFillStyle", {double(s)});
  }
  int getFillStyle() override { return fillStyle; }
  void setStrokeWidth(float w) override {
    strokeWidth = w;
    rec("setStrokeWidth", {w});
  }
  void applyBlendKind(int k) override { rec("applyBlendKind", {double(k)}); }
  void setSmoothOutlines(bool s) override { rec("setSmoothOutlines", {s ? 1.0 : 0.0}); }
  void setCircleSegments(int n) override { rec("setCircleSegments", {double(n)}); }
  void setSphereSegments(int n) override { rec("setSphereSegments", {double(n)}); }
  // Components are stored and recorded as given, with no clamping: 300 stays 300.
  void setDrawColorRGBA(int r, int g, int b, int a) override {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
    rec("setDrawColorRGBA", {double(r), double(g), double(b), double(a)});
  }
  // Hands out a reference to the stored colour, so a caller can change it in place without leaving
  // a line in calls.
  ofRgbaFloat& getBackgroundColor() override { return background; }
  bool isAutoClear() override { return true; }
  void setBackgroundRGBA(int r, int g, int b, int a) override {
    rec("setBackgroundRGBA", {double(r), double(g), double(b), double(a)});
  }
  void clearRGBA(float r, float g, float b, float a) override { rec("clearRGBA", {r, g, b, a}); }
  void drawSegment(float x1, float y1, float z1, float x2, float y2, float z2) override {
    rec("drawSegment", {x1, y1, z1, x2, y2, z2});
  }
  void drawRect(float x, float y, float z, float w, float h) override { rec("drawRect", {x, y, z, w, h}); }
  // The nine coordinates are dropped; the line only shows that a triangle was drawn.
  void drawTri(float, float, float, float, float, float, float, float, float) override { rec("drawTri"); }
  void drawCircleShape(float x, float y, float z, float r) override { rec("drawCircleShape", {x, y, z, r}); }
  void drawSphereShape(float x, float y, float z, float r) override { rec("drawSphereShape", {x, y, z, r}); }
  void drawEllipseShape(float x, float y, float z, float w, float h) override {
    rec("drawEllipseShape", {x, y, z, w, h});
  }
  void drawBitmapText(std::string text, float x, float y, float z, int mode) override;
  bool rendersPathsDirectly() override { return false; }

  // Current values as the renderer last received them.
  int color[4] = {0, 0, 0, 0};
  float strokeWidth = 0.0f;
  int fillStyle = 0;
  int rectAnchor = 0;
  int handedness = 1;
  ofRgbaFloat background;

 private:
  // The empty default gives name() for calls without arguments. The list's values live only until
  // the call ends, so rec formats them at once and keeps none.
  void rec(const std::string& name, std::initializer_list<double> args = {});
};
