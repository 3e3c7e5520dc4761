// Drawing front-end: current style and history, forwarders to the current renderer, composite helpers.
#include "ofGraphics.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>

#include "ofAppRunner.h"
#include "ofMat44.h"
#include "ofMathHelpers.h"
#include "ofMesh.h"
#include "ofPath.h"
#include "ofRectangle.h"
#include "ofVector2.h"
#include "ofVector3.h"

namespace {

// Holds one process-wide drawing style and passes drawing calls to the active renderer. The colour
// and width setters update the style and the renderer together; ofSaveStyle stacks snapshots, and
// ofRestoreStyle replays the newest through ofApplyStyle. The axis and grid helpers change the
// style, so they wrap their work in that pair. The renderer is looked up on each call; without
// one, forwarders do nothing or return a default. Overlay, depth and pixel-reading functions call
// OpenGL directly and need a current context.
ofBaseRenderer* renderer() { return ofActiveRenderer().get(); }

// The style state below is never destroyed: the exit handler and the application's destructor
// may still save, restore and apply styles.
std::deque<ofStyle>& history() {
  static auto* saved = new std::deque<ofStyle>();
  return *saved;
}

}  // namespace

// ---- style ----

ofStyle& ofCurrentStyle() {
  // Writing through this reference changes only the stored style. The renderer and the shared path
  // follow when a setter or ofApplyStyle passes the value on.
  static auto* current = new ofStyle();
  return *current;
}

const std::deque<ofStyle>& ofStyleHistory() { return history(); }

ofPath& ofSharedShapePath() {
  static auto* path = new ofPath();
  return *path;
}

void ofSetDrawColor(int r, int g, int b) {
  // The low 8 bits of each int (taken before any float conversion could round a large int).
  ofCurrentStyle().drawColor =
      ofRgbaByte(static_cast<float>(r & 0xff), static_cast<float>(g & 0xff), static_cast<float>(b & 0xff), 255.0f);
  // The renderer gets the unmasked ints, so the two can differ: for r = 300 the style stores 300 &
  // 0xff = 44 while the renderer is handed 300.
  if (auto* rr = renderer()) rr->setDrawColorRGBA(r, g, b, 255);
}

void ofSetDrawColor(const ofRgbaByte& c) {
  ofCurrentStyle().drawColor = c;
  if (auto* r = renderer()) r->setDrawColorRGBA(c.r, c.g, c.b, c.a);
}

void ofSetStrokeWidth(float w) {
  ofSharedShapePath().setStrokeWidth(w);
  if (auto* r = renderer()) r->setStrokeWidth(w);
  ofCurrentStyle().lineWidth = w;
}

void ofSetBitmapTextMode(int mode) { ofCurrentStyle().bitmapTextMode = mode; }

ofStyle ofCopyCurrentStyle() { return ofCurrentStyle(); }

// Copies the style field by field and forwards each value to whoever draws with it: the renderer,
// the shared path or both. The background colour and the bitmap text mode are only stored. Without
// a renderer the style and path are still updated.
void ofApplyStyle(const ofStyle& s) {
  const ofStyle in = s;  // s may be the current style or a history entry
  ofStyle& cur = ofCurrentStyle();
  ofPath& path = ofSharedShapePath();
  ofBaseRenderer* r = renderer();

  cur.drawColor = in.drawColor;
  if (r) r->setDrawColorRGBA(in.drawColor.r, in.drawColor.g, in.drawColor.b, in.drawColor.a);
  cur.bgColor = in.bgColor;
  cur.circleResolution = in.circleResolution;
  if (r) r->setCircleSegments(in.circleResolution);
  cur.sphereResolution = in.sphereResolution;
  if (r) r->setSphereSegments(in.sphereResolution);
  cur.curveResolution = in.curveResolution;
  path.setCurveResolution(in.curveResolution);
  cur.lineWidth = in.lineWidth;
  path.setStrokeWidth(in.lineWidth);
  if (r) r->setStrokeWidth(in.lineWidth);
  cur.rectMode = in.rectMode;
  if (r) r->setRectAnchorMode(in.rectMode);
  cur.windingMode = in.windingMode;
  path.setWindingMode(in.windingMode);
  cur.filled = in.filled;
  if (in.filled) {
    path.setFilled(true);
    // Overrides the width set on the path above, so a filled shape gets no outline. With lineWidth
    // 3 the path ends at 0 while the style and renderer keep 3, and a later unfilled style gives
    // the path its own width again.
    path.setStrokeWidth(0.0f);
    if (r) r->setFillStyle(FILL_SOLID);
  } else {
    path.setFilled(false);
    path.setStrokeWidth(cur.lineWidth);
    if (r) r->setFillStyle(FILL_OUTLINE);
  }
  cur.smoothing = in.smoothing;
  if (r) r->setSmoothOutlines(in.smoothing);
  cur.blendMode = in.blendMode;
  if (r) r->applyBlendKind(in.blendMode);
  cur.bitmapTextMode = in.bitmapTextMode;
}

void ofSaveStyle() {
  history().push_front(ofCurrentStyle());
  // The new entry goes in first, so the 33rd save in a row drops the oldest style and at most 32
  // restores can follow.
  if (history().size() > OF_MAX_STYLE_HISTORY) history().pop_back();
}

void ofRestoreStyle() {
  // A restore without a matching save leaves the current style as it is.
  if (history().empty()) return;
  // Apply before popping: the argument refers to the entry that pop_front destroys.
  ofApplyStyle(history().front());
  history().pop_front();
}

void ofClearStyleHistory() { history().clear(); }

// ---- forwarders ----

void ofSaveView() {
  if (auto* r = renderer()) r->pushView();
}
void ofRestoreView() {
  if (auto* r = renderer()) r->popView();
}
void ofSetViewport(const ofRectangle& rect) {
  if (auto* r = renderer()) r->setViewport(rect.x, rect.y, rect.width, rect.height, true);
}
void ofSetViewport(float x, float y, float w, float h, bool invertY) {
  if (auto* r = renderer()) r->setViewport(x, y, w, h, invertY);
}
ofRectangle ofCurrentViewport() {
  if (auto* r = renderer()) return r->getViewportRect();
  return ofRectangle();
}
int ofViewportWidth() {
  auto* r = renderer();
  return r ? r->viewportWidth() : 0;
}
int ofViewportHeight() {
  auto* r = renderer();
  return r ? r->viewportHeight() : 0;
}
void ofSetHandedness(int h) {
  if (auto* r = renderer()) r->setHandedness(h);
}
void ofResetScreenView() {
  if (auto* r = renderer()) r->setDefaultScreen();
}
void ofPushTransform() {
  if (auto* r = renderer()) r->pushCurrentMatrix();
}
void ofPopTransform() {
  if (auto* r = renderer()) r->popCurrentMatrix();
}
void ofTranslateBy(float x, float y, float z) {
  if (auto* r = renderer()) r->translateBy(x, y, z);
}
void ofScaleBy(float x, float y, float z) {
  if (auto* r = renderer()) r->scaleBy(x, y, z);
}
void ofRotateAbout(float degrees, float x, float y, float z) {
  if (auto* r = renderer()) r->rotateAbout(degrees, x, y, z);
}
void ofRotateAboutX(float degrees) {
  if (auto* r = renderer()) r->rotateAboutX(degrees);
}
void ofSelectMatrix(int target) {
  if (auto* r = renderer()) r->setMatrixTarget(target);
}
void ofResetMatrix() {
  if (auto* r = renderer()) r->resetMatrix();
}
void ofLoadTransform(const ofMat44& m) {
  if (auto* r = renderer()) r->replaceMatrix(m);
}
void ofClearRgba(float red, float green, float blue, float alpha) {
  if (auto* r = renderer()) r->clearRGBA(red, green, blue, alpha);
}
bool ofBackgroundIsAuto() {
  auto* r = renderer();
  return r ? r->isAutoClear() : true;
}
ofRgbaFloat& ofBackgroundColor() {
  if (auto* r = renderer()) return r->getBackgroundColor();
  // Shared by all calls made without a renderer. A colour written through this reference stays
  // here and is not carried over to a renderer installed later.
  static ofRgbaFloat none;  // no renderer yet: white, like a fresh renderer
  return none;
}
int ofRectAnchorMode() {
  auto* r = renderer();
  return r ? r->getRectAnchorMode() : RECT_ANCHOR_CORNER;
}
void ofDrawSegment(float x1, float y1, float z1, float x2, float y2, float z2) {
  if (auto* r = renderer()) r->drawSegment(x1, y1, z1, x2, y2, z2);
}
void ofDrawBitmapText(const std::string& text, float x, float y, float z) {
  // The text mode travels with each call, which is why ofSetBitmapTextMode has nothing to tell the
  // renderer.
  if (auto* r = renderer()) r->drawBitmapText(text, x, y, z, ofCurrentStyle().bitmapTextMode);
}

// ---- state and overlays in window pixels ----

void ofSetDepthTest(bool on) {
  if (on) {
    glEnable(GL_DEPTH_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
}

namespace {
struct OverlaySaved {
  GLboolean depthTest = GL_FALSE, blend = GL_FALSE;
};
OverlaySaved& overlaySaved() {
  // There is a single slot, hence no nesting: a second begin would record the overlay's own state
  // (blending on, depth test off) over the caller's, and the end would then put back the wrong
  // one.
  static OverlaySaved saved;
  return saved;
}
}  // namespace

void ofBeginWindowOverlay() {
  OverlaySaved& saved = overlaySaved();
  // Both flags must be read before the calls below change them. Only these two are saved; the
  // blend function set here is not.
  saved.depthTest = glIsEnabled(GL_DEPTH_TEST);
  saved.blend = glIsEnabled(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void ofEndWindowOverlay() {
  const OverlaySaved& saved = overlaySaved();
  // Begin leaves blending on and the depth test off, so only a flag that was the other way round
  // needs a call.
  if (!saved.blend) glDisable(GL_BLEND);
  if (saved.depthTest) glEnable(GL_DEPTH_TEST);
}

void ofFillRect(float x, float y, float w, float h, const ofRgbaFloat& colour) {
  glColor4f(colour.r, colour.g, colour.b, colour.a);
  glBegin(GL_QUADS);
  // The corners run round the outline; swapping two neighbours would make the quad cross itself.
  glVertex2f(x, y);
  glVertex2f(x + w, y);
  glVertex2f(x + w, y + h);
  glVertex2f(x, y + h);
  glEnd();
}

void ofReadWindowPixelsBgr(int w, int h, unsigned char* out) {
  // Packs rows without padding, so out needs exactly w * h * 3 bytes. With an alignment of 4, a
  // row 5 pixels wide would take 16 bytes instead of 15. The setting stays in force for later
  // reads.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, out);
}

// ---- composite helpers ----

void ofDrawBackgroundGradient(const ofRgbaByte& start, const ofRgbaByte& end, int shape) {
  const float w = static_cast<float>(ofGetDrawWidth());
  const float h = static_cast<float>(ofGetDrawHeight());
  const ofRgbaFloat s = ofToFloatColor(start);
  const ofRgbaFloat e = ofToFloatColor(end);
  ofMesh mesh;
  mesh.setPrimitiveMode(PRIMITIVE_TRIANGLE_FAN);
  auto add = [&](float x, float y, const ofRgbaFloat& c) {
    mesh.appendVertex(ofVector3(x, y, 0.0f));
    mesh.appendColor(c);
  };
  // Each branch lists the fan's centre first and then its rim. A shape value that matches no
  // branch leaves the mesh without vertices.
  if (shape == GRADIENT_CIRCULAR) {
    const float cx = w / 2.0f;
    const float cy = h / 2.0f;
    // Dividing by cos(pi / 32) lets the 32-sided fan still cover the window corners.
    const float r = planarDistance(0.0f, 0.0f, cx, cy) / static_cast<float>(std::cos(0.09817477315664291));
    // For an 800 x 600 window the centre is (400, 300) and the corners lie 500 away, so r is about
    // 502.4 and the middle of each fan edge is still 500 from the centre.
    add(cx, cy, s);
    // Runs to 32 inclusive: 33 rim points make 32 triangles, the last point falling on the first
    // to close the circle.
    for (int i = 0; i <= 32; ++i) {
      const float theta = static_cast<float>(i * 2.0 * 3.14159265358979323846 * 0.03125);
      add(cx + r * std::sin(theta), cy + r * std::cos(theta), e);
    }
  } else if (shape == GRADIENT_LINEAR) {
    add(0.0f, 0.0f, s);
    add(w, 0.0f, s);
    add(w, h, e);
    add(0.0f, h, e);
  } else if (shape == GRADIENT_BAR) {
    // The start colour lies along the horizontal middle line and fades to the end colour at the
    // top and bottom edges. The first rim point is repeated at the end to close the fan.
    add(w / 2.0f, h / 2.0f, s);
    add(0.0f, h / 2.0f, s);
    add(0.0f, 0.0f, e);
    add(w, 0.0f, e);
    add(w, h / 2.0f, s);
    add(w, h, e);
    add(0.0f, h, e);
    add(0.0f, h / 2.0f, s);
  }
  // Without depth writes the background cannot hide what is drawn later, whatever its depth.
  // Writes are switched on afterwards regardless of their earlier state.
  glDepthMask(GL_FALSE);
  mesh.drawFilled();
  glDepthMask(GL_TRUE);
}

void ofDrawAxisTriad(float size) {
  ofSaveStyle();
  ofSetStrokeWidth(3.0f);
  ofSetDrawColor(ofColors::red);
  ofDrawSegment(0.0f, 0.0f, 0.0f, size, 0.0f, 0.0f);
  ofSetDrawColor(ofColors::green);
  ofDrawSegment(0.0f, 0.0f, 0.0f, 0.0f, size, 0.0f);
  ofSetDrawColor(ofColors::blue);
  ofDrawSegment(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, size);
  ofRestoreStyle();
}

void ofDrawGridLines(float scale, float ticks, bool labels) {
  const float minor = scale / ticks;
  // Every second minor step counts as major. With scale 10 and ticks 5, minor is 2 and major 4:
  // lines at 0 and ±10 are 2 wide, those at ±4 and ±8 are 1.5, and those at ±2 and ±6 are 1.
  const float major = minor * 2.0f;
  // A step that cannot advance would never end the loops below.
  if (!(minor > 0.0f) || !std::isfinite(minor) || !std::isfinite(scale) || scale + minor == scale) return;

  ofSaveStyle();
  // The first pass draws lines parallel to z at each y, the second lines parallel to y at each z.
  for (int pass = 0; pass < 2; ++pass) {
    for (float v = -scale; v <= scale; v += minor) {
      float width = 1.0f;
      if (std::fabs(v) == scale || v == 0.0f) {
        width = 2.0f;
      } else if (v / major == std::floor(v / major)) {
        width = 1.5f;
      }
      ofSetStrokeWidth(width);
      if (pass == 0) {
        ofDrawSegment(0.0f, v, -scale, 0.0f, v, scale);
      } else {
        ofDrawSegment(0.0f, -scale, v, 0.0f, scale, v);
      }
    }
  }
  ofRestoreStyle();

  if (labels) {
    ofSaveStyle();
    ofSetDrawColor(255, 255, 255);
    // Picks enough digits for the step's leading digit: 0.05 gives ceil(1.30) = 2. A step of 20
    // gives -1, which numberToText raises to 0.
    const int decimals = static_cast<int>(std::ceil(-std::log(minor) / std::log(10.0f)));
    ofSetBitmapTextMode(BITMAP_TEXT_BILLBOARD);
    for (float v = -scale; v <= scale; v += minor) {
      const std::string text = numberToText(v, decimals);
      ofDrawBitmapText(text, 0.0f, v, 0.0f);
      ofDrawBitmapText(text, 0.0f, 0.0f, v);
    }
    ofRestoreStyle();
  }
}

std::string numberToText(float value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 150) decimals = 150;  // more than any float's exact expansion has
  // Large enough for the longest result: a sign, 39 digits before the point, the point, 150
  // decimals and the terminator.
  char buf[400];
  std::snprintf(buf, sizeof(buf), "%.*f", decimals, static_cast<double>(value));
  return buf;
}

void ofDrawCube(float size) {
  static ofMesh& cube = *new ofMesh();  // never destroyed, like the rest of the drawing state
  // The mesh is reused between calls, so the previous cube has to be emptied out or its vertices
  // would pile up.
  cube.clearAll();
  const float h = size / 2.0f;
  if (ofCurrentStyle().filled) {
    cube.setPrimitiveMode(PRIMITIVE_TRIANGLES);
    // Each face: normal, then its four corners counter-clockwise seen from outside.
    struct Face {
      ofVector3 n;
      ofVector3 c[4];
    };
    const Face faces[6] = {
        {{1, 0, 0}, {{h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}}},
        {{-1, 0, 0}, {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}}},
        {{0, 1, 0}, {{-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}}},
        {{0, -1, 0}, {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}},
        {{0, 0, 1}, {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}},
        {{0, 0, -1}, {{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}}},
    };
    const ofVector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Corners are not shared between faces because each face needs its own normal and texture
    // coordinates, giving 24 vertices. Face 1 starts at b = 4 and is split into triangles 4, 5, 6
    // and 4, 6, 7.
    for (uint32_t f = 0; f < 6; ++f) {
      for (int k = 0; k < 4; ++k) {
        cube.appendVertex(faces[f].c[k]);
        cube.appendNormal(faces[f].n);
        cube.appendTexCoord(uv[k]);
      }
      const uint32_t b = f * 4;
      const uint32_t idx[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
      cube.appendIndices(idx, 6);
    }
  } else {
    cube.setPrimitiveMode(PRIMITIVE_LINES);
    const ofVector3 corners[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                                  {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    cube.appendVertices(corners, 8);
    // Twelve edges as index pairs: four round the face at z = -h, four round the one at z = h,
    // then four joining them.
    const uint32_t idx[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    cube.appendIndices(idx, 24);
  }
  ofBaseRenderer* r = renderer();
  if (!r) return;
  ofPushTransform();
  // Mirrors z for a left-handed renderer. The surrounding push and pop keep the flip from reaching
  // later drawing.
  if (r->getHandedness() == HANDEDNESS_LEFT) ofScaleBy(1.0f, 1.0f, -1.0f);
  r->drawVertexData(cube, cube.colorsInUse(), cube.texturesInUse(), cube.normalsInUse());
  ofPopTransform();
}
