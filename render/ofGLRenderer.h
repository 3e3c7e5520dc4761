// The OpenGL 1.x fixed-function renderer: view stack, screen set-up, matrices, colours and drawing.
// Main thread only; every call needs a current GL context.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ofBaseRenderer.h"
#include "ofPolyline.h"

class ofGLRenderer : public ofBaseRenderer {
 public:
  ofGLRenderer();
  ~ofGLRenderer() override;

  std::string getRendererType() override;
  void updateFrame() override;
  void drawImage16(ofImage16& image, float x, float y, float z, float w, float h, float sx, float sy, float sw,
                   float sh) override;
  void drawImageFloat(ofImageFloat& image, float x, float y, float z, float w, float h, float sx, float sy, float sw,
                      float sh) override;
  void drawImage8(ofImage8& image, float x, float y, float z, float w, float h, float sx, float sy, float sw,
                  float sh) override;
  void drawVertices(const std::vector<ofVector3>& points, int primitive) override;
  void drawMesh(const ofMesh& mesh, int polyMode, bool useColors, bool useTextures, bool useNormals) override;
  void drawVertexData(const ofMesh& mesh, bool useColors, bool useTextures, bool useNormals) override;
  void drawPath(const ofPath& path) override;
  void drawPolyline(const ofPolyline& polyline) override;

  void pushView() override;
  void popView() override;
  void setViewport(float x, float y, float w, float h, bool invertY) override;
  void setViewportRect(ofRectangle rect) override;
  void setScreenPerspective(float w, float h, int orientation, bool vFlip, float fov, float nearDist,
                            float farDist) override;
  void setScreenOrtho(float w, float h, int orientation, bool vFlip, float nearDist, float farDist) override;
  ofRectangle getViewportRect() override;
  int viewportWidth() override;
  int viewportHeight() override;
  void setHandedness(int handedness) override;
  int getHandedness() override;
  void pushCurrentMatrix() override;
  void popCurrentMatrix() override;
  void translateByVector(const ofVector3& v) override;
  void translateBy(float x, float y, float z) override;
  void scaleBy(float x, float y, float z) override;
  void rotateDegrees(float degrees) override;
  void rotateAbout(float degrees, float x, float y, float z) override;
  void rotateAboutX(float degrees) override;
  void rotateAboutY(float degrees) override;
  void rotateAboutZ(float degrees) override;
  void setMatrixTarget(int target) override;
  void resetMatrix() override;
  void replaceMatrixFloats(const float* m) override;
  void replaceMatrix(const ofMat44& m) override;
  void multiplyMatrixFloats(const float* m) override;
  void multiplyMatrix(const ofMat44& m) override;
  void initClientStates() override;
  void setDefaultScreen() override;
  void setRectAnchorMode(int mode) override;
  int getRectAnchorMode() override;
  void setFillStyle(int style) override;
  int getFillStyle() override;
  void setStrokeWidth(float width) override;
  void applyBlendKind(int kind) override;
  void setSmoothOutlines(bool smooth) override;
  void setCircleSegments(int n) override;
  void setSphereSegments(int n) override;
  void beginPointSprites() override;
  void endPointSprites() override;
  void setDrawColorGray(int g) override;
  void setDrawColorAlpha(const ofRgbaByte& c, int a) override;
  void setDrawColor(const ofRgbaByte& c) override;
  void setDrawColorRGBA(int r, int g, int b, int a) override;
  void setDrawColorRGB(int r, int g, int b) override;
  void setDrawColorHex(int hex) override;
  ofRgbaFloat& getBackgroundColor() override;
  bool isAutoClear() override;
  void setBackgroundRGBA(int r, int g, int b, int a) override;
  void setBackgroundHex(int hex, float alpha) override;
  void setBackgroundGray(float brightness) override;
  void setBackground(const ofRgbaByte& c) override;
  void setAutoClear(bool autoClear) override;
  void clearGray(float brightness, float alpha) override;
  void clearRGBA(float r, float g, float b, float a) override;
  void clearAlphaChannel() override;
  void drawSegment(float x1, float y1, float z1, float x2, float y2, float z2) override;
  void drawRect(float x, float y, float z, float w, float h) override;
  void drawTri(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3) override;
  void drawCircleShape(float x, float y, float z, float radius) override;
  void drawSphereShape(float x, float y, float z, float radius) override;
  void drawEllipseShape(float x, float y, float z, float w, float h) override;
  void drawBitmapText(std::string text, float x, float y, float z, int mode) override;
  bool rendersPathsDirectly() override;

  // Inspection for tests: depth of the three view stacks, cached circle table and sphere mesh.
  size_t viewStackDepth() const;
  size_t projectionStackDepth() const;
  size_t modelViewStackDepth() const;
  const ofPolyline& circleTableRef() const { return circleTable; }
  const ofMesh& sphereMeshRef() const { return *sphereMesh; }
  int circleTableBuilds() const { return circleBuilds; }  // times the circle table was rebuilt

 private:
  void applyOrientationAndFlip(float w, float h, int orientation, bool vFlip);
  void drawScratch(const std::vector<ofVector3>& points, size_t count, unsigned glPrimitive, bool smoothed);
  // Shape outlines are smoothed only in the outline style (0); other unfilled styles are not.
  bool outlineSmoothed() const { return smoothOutlines && fillStyle == FILL_OUTLINE; }

  int handedness = HANDEDNESS_RIGHT;
  std::vector<ofRectangle> viewStack;    // viewports saved by pushView
  std::vector<ofMat44> modelViewStack;   // model-view matrices saved by pushView
  std::vector<ofMat44> projectionStack;  // projection matrices saved by pushView
  bool autoClear = true;
  ofRgbaFloat backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<ofVector3> linePoints;    // 2 points, scratch for drawSegment
  std::vector<ofVector3> rectPoints;    // 4 points, scratch for drawRect
  std::vector<ofVector3> triPoints;     // 3 points, scratch for drawTri
  std::vector<ofVector3> circlePoints;  // scratch for circles and ellipses, sized to the table
  ofPolyline circleTable;               // unit circle, n + 1 points
  std::unique_ptr<ofMesh> sphereMesh;   // unit sphere as one triangle strip
  int fillStyle = FILL_SOLID;
  bool smoothOutlines = false;
  int rectAnchor = RECT_ANCHOR_CORNER;
  int circleBuilds = 0;
  int sphereBuiltSegments = 0;  // count the sphere mesh was built with
  // The drawing colour last set (0..1): GL leaves its current colour undefined after a draw with a
  // colour array, so it is set again from here after each such draw.
  ofRgbaFloat currentColor{1.0f, 1.0f, 1.0f, 1.0f};
};

// GL primitive for an ofMeshPrimitive; unknown values log an error and give GL_TRIANGLES.
unsigned ofGLPrimitiveFor(int primitive);
// GL polygon mode for an ofPolyMode; unknown values log an error and give GL_FILL.
unsigned ofGLPolyModeFor(int polyMode);
