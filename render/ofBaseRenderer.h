// The abstract renderer: 75 virtual operations in a fixed slot order, and the current renderer.
// Main thread only (the thread that owns the GL context).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ofColor.h"
#include "ofRenderTypes.h"

// Forward declarations are enough because this header uses these types only by reference or in
// functions it declares without a body. Giving an inline body to a function that takes or returns
// ofRectangle by value would need the full type here.
struct ofVector3;
struct ofMat44;
class ofRectangle;
class ofMesh;
class ofPath;
class ofPolyline;
// Declaring the template without its body lets the three aliases name their specialisations
// without instantiating them; code that touches an image's members needs the full definition.
template <typename T>
class ofImage_;
using ofImage8 = ofImage_<unsigned char>;    // 8-bit image
using ofImage16 = ofImage_<unsigned short>;  // 16-bit image
using ofImageFloat = ofImage_<float>;        // float image (none exists in the system)

// Renderer interface. Abstract slots have no default; the others do nothing or return 0/false/empty.
class ofBaseRenderer {
 public:
  // Virtual, so that destroying a renderer through a base pointer runs the derived destructor
  // first.
  virtual ~ofBaseRenderer();                  // 0
  // A concrete renderer has to implement slots 1 to 10, 40 to 46, 57 and 67 to 74. The compiler
  // demands only those; forgetting another override compiles and silently falls back to the
  // default body.
  virtual std::string getRendererType() = 0;  // 1
  virtual void updateFrame() = 0;             // 2: per-frame hook
  // The three image slots share one parameter list but have separate names, so overriding one in a
  // derived class does not hide the other two.
  virtual void drawImage16(ofImage16& image, float x, float y, float z, float w, float h, float sx, float sy, float sw,
                           float sh) = 0;  // 3
  virtual void drawImageFloat(ofImageFloat& image, float x, float y, float z, float w, float h, float sx, float sy,
                              float sw, float sh) = 0;  // 4
  virtual void drawImage8(ofImage8& image, float x, float y, float z, float w, float h, float sx, float sy, float sw,
                          float sh) = 0;                                               // 5
  virtual void drawVertices(const std::vector<ofVector3>& points, int primitive) = 0;  // 6
  virtual void drawMesh(const ofMesh& mesh, int polyMode, bool useColors, bool useTextures,
                        bool useNormals) = 0;  // 7
  virtual void drawVertexData(const ofMesh& mesh, bool useColors, bool useTextures,
                              bool useNormals) = 0;           // 8
  virtual void drawPath(const ofPath& path) = 0;              // 9
  virtual void drawPolyline(const ofPolyline& polyline) = 0;  // 10

  // The empty defaults let callers bracket drawing with push and pop on a renderer that keeps no
  // view stack. A renderer that overrides one needs the other as well, or the pairs no longer
  // balance.
  virtual void pushView() {}  // 11
  virtual void popView() {}   // 12
  // Viewport in pixels; w or h of exactly 0 means the window's; invertY takes y from the top.
  virtual void setViewport(float x, float y, float w, float h, bool invertY) {  // 13
    (void)x;
    (void)y;
    (void)w;
    (void)h;
    (void)invertY;
  }
  // Has no inline body, unlike its neighbours, because ofRectangle is incomplete at this point.
  virtual void setViewportRect(ofRectangle rect);  // 14: y from the top
  // One unit per pixel on z = 0; w/h/near/far of exactly 0 take defaults; fov in degrees.
  virtual void setScreenPerspective(float w, float h, int orientation, bool vFlip, float fov, float nearDist,
                                    float farDist) {  // 15
    (void)w;
    (void)h;
    (void)orientation;
    (void)vFlip;
    (void)fov;
    (void)nearDist;
    (void)farDist;
  }
  virtual void setScreenOrtho(float w, float h, int orientation, bool vFlip, float nearDist,
                              float farDist) {  // 16
    (void)w;
    (void)h;
    (void)orientation;
    (void)vFlip;
    (void)nearDist;
    (void)farDist;
  }
  // The origin differs from the one setViewportRect takes, so a result cannot be handed straight
  // back. In a window 600 pixels high, a 200-pixel-high viewport at the bottom has y = 0 here and
  // y = 600 - 0 - 200 = 400 there.
  virtual ofRectangle getViewportRect();                            // 17: GL viewport, bottom-left origin
  // The default size is 0 in both directions, so code that divides by it, for an aspect ratio say,
  // has to cope with zero.
  virtual int viewportWidth() { return 0; }                         // 18
  virtual int viewportHeight() { return 0; }                        // 19
  // The base class stores nothing: without overrides, getHandedness still returns 0 after any
  // value was set here.
  virtual void setHandedness(int handedness) { (void)handedness; }  // 20
  virtual int getHandedness() { return 0; }                         // 21
  virtual void pushCurrentMatrix() {}                               // 22
  virtual void popCurrentMatrix() {}                                // 23
  // The base versions do not forward to each other. A renderer that overrides translateBy but not
  // this slot ignores translations given as a vector, and the other way round.
  virtual void translateByVector(const ofVector3& v) { (void)v; }   // 24
  virtual void translateBy(float x, float y, float z) {
    (void)x;
    (void)y;
    (void)z;
  }  // 25
  virtual void scaleBy(float x, float y, float z) {
    (void)x;
    (void)y;
    (void)z;
  }                                                                     // 26
  // Independent of rotateAboutZ in slot 31, although both turn about z; each needs its own
  // override.
  virtual void rotateDegrees(float degrees) { (void)degrees; }          // 27: about z
  // The angle comes first and the axis after it, the same order as glRotatef.
  virtual void rotateAbout(float degrees, float x, float y, float z) {  // 28
    (void)degrees;
    (void)x;
    (void)y;
    (void)z;
  }
  virtual void rotateAboutX(float degrees) { (void)degrees; }     // 29
  virtual void rotateAboutY(float degrees) { (void)degrees; }     // 30
  virtual void rotateAboutZ(float degrees) { (void)degrees; }     // 31
  // The target travels as a plain int, so the compiler accepts any number; the same holds for the
  // mode, style and blend kind slots below.
  virtual void setMatrixTarget(int target) { (void)target; }      // 32: ofMatrixTarget
  virtual void resetMatrix() {}                                   // 33
  // The pointer carries no length, so the caller must supply all 16 floats; a shorter array would
  // be read past its end.
  virtual void replaceMatrixFloats(const float* m) { (void)m; }   // 34: 16 floats
  virtual void replaceMatrix(const ofMat44& m) { (void)m; }       // 35
  virtual void multiplyMatrixFloats(const float* m) { (void)m; }  // 36: 16 floats
  virtual void multiplyMatrix(const ofMat44& m) { (void)m; }      // 37
  virtual void initClientStates() {}                              // 38
  virtual void setDefaultScreen() {}                              // 39
  virtual void setRectAnchorMode(int mode) = 0;                   // 40: ofRectAnchor
  virtual int getRectAnchorMode() = 0;                            // 41
  virtual void setFillStyle(int style) = 0;                       // 42: ofFillStyle
  virtual int getFillStyle() = 0;                                 // 43
  virtual void setStrokeWidth(float width) = 0;                   // 44: pixels
  virtual void applyBlendKind(int kind) = 0;                      // 45: ofBlendKind
  virtual void setSmoothOutlines(bool smooth) = 0;                // 46
  virtual void setCircleSegments(int n) { (void)n; }              // 47
  virtual void setSphereSegments(int n) { (void)n; }              // 48
  virtual void beginPointSprites() {}                             // 49
  virtual void endPointSprites() {}                               // 50
  virtual void setDrawColorGray(int g) { (void)g; }               // 51: 0..255
  // The colour already has an alpha channel of its own; the separate argument is an int, not a
  // 0..1 fraction.
  virtual void setDrawColorAlpha(const ofRgbaByte& c, int a) {
    (void)c;
    (void)a;
  }                                                            // 52
  virtual void setDrawColor(const ofRgbaByte& c) { (void)c; }  // 53
  virtual void setDrawColorRGBA(int r, int g, int b, int a) {  // 54: 0..255
    (void)r;
    (void)g;
    (void)b;
    (void)a;
  }
  virtual void setDrawColorRGB(int r, int g, int b) {
    (void)r;
    (void)g;
    (void)b;
  }                                                             // 55
  // The format has no alpha bits. For example, 0xFF8000 means red 255, green 128, blue 0.
  virtual void setDrawColorHex(int hex) { (void)hex; }          // 56: 0xRRGGBB
  // Returns a mutable reference, so callers can change the colour in place and the renderer must
  // return an object that outlives the call. The scale differs from the setters below: a channel
  // of 127 there corresponds to about 0.498 here.
  virtual ofRgbaFloat& getBackgroundColor() = 0;                // 57: channels 0..1
  // The default setAutoClear discards its argument, so a renderer that overrides neither slot
  // still reports true after setAutoClear(false).
  virtual bool isAutoClear() { return true; }                   // 58
  virtual void setBackgroundRGBA(int r, int g, int b, int a) {  // 59: 0..255, clears
    (void)r;
    (void)g;
    (void)b;
    (void)a;
  }
  virtual void setBackgroundHex(int hex, float alpha) {
    (void)hex;
    (void)alpha;
  }                                                                       // 60
  virtual void setBackgroundGray(float brightness) { (void)brightness; }  // 61: 0..255
  virtual void setBackground(const ofRgbaByte& c) { (void)c; }            // 62: clears
  virtual void setAutoClear(bool autoClear) { (void)autoClear; }          // 63
  // The channels are floats but not fractions: full white is 255, and 1.0 is almost black.
  virtual void clearGray(float brightness, float alpha) {
    (void)brightness;
    (void)alpha;
  }                                                             // 64: 0..255
  virtual void clearRGBA(float r, float g, float b, float a) {  // 65: 0..255
    (void)r;
    (void)g;
    (void)b;
    (void)a;
  }
  virtual void clearAlphaChannel() {}                                                        // 66
  virtual void drawSegment(float x1, float y1, float z1, float x2, float y2, float z2) = 0;  // 67
  virtual void drawRect(float x, float y, float z, float w, float h) = 0;                    // 68
  virtual void drawTri(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3,
                       float z3) = 0;                                                      // 69
  virtual void drawCircleShape(float x, float y, float z, float radius) = 0;               // 70
  virtual void drawSphereShape(float x, float y, float z, float radius) = 0;               // 71: centred on the origin
  virtual void drawEllipseShape(float x, float y, float z, float w, float h) = 0;          // 72
  virtual void drawBitmapText(std::string text, float x, float y, float z, int mode) = 0;  // 73
  virtual bool rendersPathsDirectly() = 0;                                                 // 74
};

// Makes `renderer` the current renderer (releasing the previous one) and applies the current style.
void ofInstallRenderer(std::shared_ptr<ofBaseRenderer> renderer);
// The current renderer's shared pointer (empty until ofInstallRenderer).
std::shared_ptr<ofBaseRenderer>& ofActiveRenderer();
