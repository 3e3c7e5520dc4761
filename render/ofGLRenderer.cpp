// OpenGL renderer: construction, views, screen set-up, matrices, colours, background and blending.
// The drawing operations live in ofGLRendererDraw.cpp.
#include "ofGLRenderer.h"

#include <GL/glew.h>

#include <cmath>

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofMat44.h"
#include "ofMesh.h"
#include "ofPath.h"
#include "ofRectangle.h"
#include "ofVector3.h"

namespace {
// One message per matrix stack: popView tests the projection and model-view stacks separately, so
// the log tells which of them was empty.
const char* const kPopProjectionError =
    "popView: couldn't pop projection matrix, stack empty. probably wrong anidated push/popView";
const char* const kPopModelViewError =
    "popView: couldn't pop modelView matrix, stack empty. probably wrong anidated push/popView";
}  // namespace

// ---- the current renderer ----

std::shared_ptr<ofBaseRenderer>& ofActiveRenderer() {
  // Never destroyed: the exit handler and the application's destructor still draw through it.
  static auto* current = new std::shared_ptr<ofBaseRenderer>();
  // Handing out the pointer itself lets ofInstallRenderer assign through the result. It is null
  // until a renderer has been installed.
  return *current;
}

// Takes over a share of the renderer and drops the one on the previous renderer. A null argument
// simply leaves no renderer current. The steps after the null test bring the new renderer in line
// with the current style and, for ofGLRenderer, already make GL calls, so a context must be
// current by then.
void ofInstallRenderer(std::shared_ptr<ofBaseRenderer> renderer) {
  ofActiveRenderer() = std::move(renderer);
  auto& r = ofActiveRenderer();
  if (!r) return;
  r->initClientStates();
  ofPath& path = ofSharedShapePath();
  // ofGLRenderer answers false here, so the shared path gets mode 1 and its drawPath works from
  // the tessellation and outlines.
  path.setMode(r->rendersPathsDirectly() ? 0 : 1);
  // With shape colours off, drawPath skips its own colour handling and draws in the drawing colour
  // already set.
  path.setUseShapeColor(false);
  ofApplyStyle(ofCurrentStyle());
  const ofRgbaByte& bg = ofCurrentStyle().bgColor;
  // In ofGLRenderer this does more than store a colour: it also clears the colour and depth
  // buffers at once.
  r->setBackgroundRGBA(bg.r, bg.g, bg.b, bg.a);
}

// ---- ofBaseRenderer defaults that need complete types ----

ofBaseRenderer::~ofBaseRenderer() = default;
void ofBaseRenderer::setViewportRect(ofRectangle rect) { (void)rect; }
ofRectangle ofBaseRenderer::getViewportRect() { return ofRectangle(); }

// ---- construction ----

ofGLRenderer::ofGLRenderer() : linePoints(2), rectPoints(4), triPoints(3), sphereMesh(new ofMesh()) {}

// Frees containers only: no GL calls, the context may already be gone.
ofGLRenderer::~ofGLRenderer() = default;

std::string ofGLRenderer::getRendererType() { return "GL"; }
void ofGLRenderer::updateFrame() {}
bool ofGLRenderer::rendersPathsDirectly() { return false; }

size_t ofGLRenderer::viewStackDepth() const { return viewStack.size(); }
size_t ofGLRenderer::projectionStackDepth() const { return projectionStack.size(); }
size_t ofGLRenderer::modelViewStackDepth() const { return modelViewStack.size(); }

// ---- views and viewport ----

void ofGLRenderer::pushView() {
  // The three values are copied into this object's own vectors, not onto GL's matrix stacks, so
  // nesting is not bound by GL's small projection stack. All three vectors grow together, and
  // nothing in GL changes.
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  viewStack.emplace_back(static_cast<float>(vp[0]), static_cast<float>(vp[1]), static_cast<float>(vp[2]),
                         static_cast<float>(vp[3]));
  ofMat44 m;
  glGetFloatv(GL_PROJECTION_MATRIX, m.data());
  projectionStack.push_back(m);
  glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
  modelViewStack.push_back(m);
}

void ofGLRenderer::popView() {
  // An empty viewport stack is passed over silently; only the two matrix stacks report an
  // unmatched pop.
  if (!viewStack.empty()) {
    const ofRectangle top = viewStack.back();
    // The saved rectangle came straight from GL and already counts y from the bottom, so it must
    // not be inverted again.
    setViewport(top.x, top.y, top.width, top.height, false);
    viewStack.pop_back();
  }
  // Loading a matrix affects only the current mode, hence the switch before each restore. On an
  // empty stack the matrix in force is kept. The method ends in model-view mode whatever mode was
  // set before.
  glMatrixMode(GL_PROJECTION);
  if (!projectionStack.empty()) {
    glLoadMatrixf(projectionStack.back().data());
    projectionStack.pop_back();
  } else {
    ofLogError("OF") << kPopProjectionError;
  }
  glMatrixMode(GL_MODELVIEW);
  if (!modelViewStack.empty()) {
    glLoadMatrixf(modelViewStack.back().data());
    modelViewStack.pop_back();
  } else {
    ofLogError("OF") << kPopModelViewError;
  }
}

void ofGLRenderer::setViewport(float x, float y, float w, float h, bool invertY) {
  // A zero size stands for the full window. Both sizes must be settled before the inversion, which
  // uses h: with a window 768 high, y = 0 and h = 0 become h = 768 and y = 768 - (0 + 768) = 0.
  if (w == 0.0f) w = static_cast<float>(ofWindowWidth());
  if (h == 0.0f) h = static_cast<float>(ofWindowHeight());
  // Turns a y measured from the top of the window into GL's y from the bottom: with height 768, y
  // = 10 and h = 100 give 768 - 110 = 658.
  if (invertY) y = static_cast<float>(ofWindowHeight()) - (y + h);
  // Truncated toward zero; values beyond the int range saturate and NaN gives 0.
  glViewport(ofTruncToInt32(x), ofTruncToInt32(y), ofTruncToInt32(w), ofTruncToInt32(h));
}

// Here y counts down from the top of the window, while getViewportRect reports GL's own y, counted
// up from the bottom.
void ofGLRenderer::setViewportRect(ofRectangle rect) { setViewport(rect.x, rect.y, rect.width, rect.height, true); }

ofRectangle ofGLRenderer::getViewportRect() {
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  return ofRectangle(static_cast<float>(vp[0]), static_cast<float>(vp[1]), static_cast<float>(vp[2]),
                     static_cast<float>(vp[3]));
}

int ofGLRenderer::viewportWidth() {
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  return vp[2];
}

int ofGLRenderer::viewportHeight() {
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  return vp[3];
}

// ---- screen set-up ----

void ofGLRenderer::setScreenPerspective(float w, float h, int orientation, bool vFlip, float fov, float nearDist,
                                        float farDist) {
  // w and h feed only the orientation and flip step at the end; the projection and the eye
  // position come from the current viewport, so the viewport has to be set first.
  if (w == 0.0f) w = static_cast<float>(ofGetDrawWidth());
  if (h == 0.0f) h = static_cast<float>(ofGetDrawHeight());
  const float viewW = static_cast<float>(viewportWidth());
  const float viewH = static_cast<float>(viewportHeight());
  const float eyeX = viewW * 0.5f;
  const float eyeY = viewH * 0.5f;
  // Half the field of view, converted from degrees to radians: 60 gives 30 degrees, about 0.524.
  const float halfFov = fov * 3.14159265358979323846f / 360.0f;
  // The eye stands back just far enough for the viewport height to fill the field of view at z =
  // 0, so one unit there covers one pixel. With height 768 and 60 degrees it is 384 / 0.577, about
  // 665.
  const float dist = eyeY / std::tan(halfFov);
  const float aspect = viewW / viewH;
  // Zero asks for a clip distance derived from the eye distance. For 665 the planes lie at about
  // 66.5 and 6650, which keeps the z = 0 plane between them.
  if (nearDist == 0.0f) nearDist = dist / 10.0f;
  if (farDist == 0.0f) farDist = dist * 10.0f;

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  ofMat44 persp;
  persp.makePerspectiveFov(fov, aspect, nearDist, farDist);
  replaceMatrix(persp);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ofMat44 look;
  // Eye and target share x and y, so the view looks straight along negative z at the centre of the
  // viewport, with y pointing up.
  look.makeViewLookAt(ofVector3(eyeX, eyeY, dist), ofVector3(eyeX, eyeY, 0.0f), ofVector3(0.0f, 1.0f, 0.0f));
  replaceMatrix(look);

  // Has to come last: GL multiplies on the right, so this step acts on drawn coordinates before
  // the view matrix does.
  applyOrientationAndFlip(w, h, orientation, vFlip);
}

void ofGLRenderer::setScreenOrtho(float w, float h, int orientation, bool vFlip, float nearDist, float farDist) {
  if (w == 0.0f) w = static_cast<float>(ofGetDrawWidth());
  if (h == 0.0f) h = static_cast<float>(ofGetDrawHeight());
  const float viewW = static_cast<float>(viewportWidth());
  const float viewH = static_cast<float>(viewportHeight());

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Handedness is only recorded for getHandedness and changes no GL state here. A vertical flip
  // mirrors one axis, which turns right-handed into left-handed.
  setHandedness(HANDEDNESS_RIGHT);
  if (vFlip) setHandedness(HANDEDNESS_LEFT);
  ofMat44 ortho;
  // One unit equals one viewport pixel with y upward; turning y downward is left to
  // applyOrientationAndFlip.
  ortho.makeOrthographic(0.0, viewW, 0.0, viewH, nearDist, farDist);
  multiplyMatrix(ortho);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  applyOrientationAndFlip(w, h, orientation, vFlip);
}

// Adds the rotation and flip to the current matrix, which both callers have set to model-view.
// Transforms act on a point in reverse order of the calls, so each translate below works first, in
// drawing coordinates, and w and h are the drawing size.
void ofGLRenderer::applyOrientationAndFlip(float w, float h, int orientation, bool vFlip) {
  // With native orientation the rotation is skipped and only the vertical flip is left to do.
  if (!ofHasNativeOrientation()) {
    if (orientation == ORIENTATION_FROM_WINDOW) {
      ofAppBaseWindow* window = ofGetWindowPtr();
      orientation = window ? window->getOrientation() : ORIENTATION_DEFAULT;
    }
    switch (orientation) {
      case ORIENTATION_UPSIDE_DOWN:
        // With the flip a point (x, y) ends at (w - x, y), without it at (w - x, h - y).
        glRotatef(-180.0f, 0.0f, 0.0f, 1.0f);
        if (vFlip) {
          glScalef(1.0f, -1.0f, 1.0f);
          glTranslatef(-w, 0.0f, 0.0f);
        } else {
          glTranslatef(-w, -h, 0.0f);
        }
        return;
      case ORIENTATION_PLUS_90:
        // The axes swap: with the flip (x, y) ends at (h - y, w - x), without it at (y, w - x).
        glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
        if (vFlip) {
          glScalef(-1.0f, 1.0f, 1.0f);
          glTranslatef(-w, -h, 0.0f);
        } else {
          glScalef(-1.0f, -1.0f, 1.0f);
          glTranslatef(-w, 0.0f, 0.0f);
        }
        return;
      case ORIENTATION_MINUS_90:
        // With the flip (x, y) ends at (y, x), so no translation is needed; without it the result
        // is (h - y, x).
        glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
        if (vFlip) {
          glScalef(-1.0f, 1.0f, 1.0f);
        } else {
          glScalef(-1.0f, -1.0f, 1.0f);
          glTranslatef(0.0f, -h, 0.0f);
        }
        return;
      default: break;
    }
  }
  // Reached by the unrotated orientations only, as the rotated cases handle the flip themselves
  // and return. A point at y = 0 moves to -h and is mirrored to h, the top edge; y = h lands on 0.
  if (vFlip) {
    glScalef(1.0f, -1.0f, 1.0f);
    glTranslatef(0.0f, -h, 0.0f);
  }
}

void ofGLRenderer::setDefaultScreen() {
  // The zeros select the defaults: the draw size for w and h, and clip planes at a tenth and ten
  // times the eye distance.
  setScreenPerspective(0.0f, 0.0f, ORIENTATION_FROM_WINDOW, true, 60.0f, 0.0f, 0.0f);
}

void ofGLRenderer::setHandedness(int h) { handedness = h; }
int ofGLRenderer::getHandedness() { return handedness; }

// ---- matrices ----

void ofGLRenderer::pushCurrentMatrix() { glPushMatrix(); }
// Pops the stack of whichever matrix mode is current, so the mode must match the one at the push.
// These stacks are separate from the ones pushView fills.
void ofGLRenderer::popCurrentMatrix() { glPopMatrix(); }
void ofGLRenderer::translateByVector(const ofVector3& v) { glTranslatef(v.x, v.y, v.z); }
void ofGLRenderer::translateBy(float x, float y, float z) { glTranslatef(x, y, z); }
void ofGLRenderer::scaleBy(float x, float y, float z) { glScalef(x, y, z); }
// On a vertically flipped screen, where y runs down, a positive angle appears clockwise.
void ofGLRenderer::rotateDegrees(float degrees) { glRotatef(degrees, 0.0f, 0.0f, 1.0f); }
void ofGLRenderer::rotateAbout(float degrees, float x, float y, float z) { glRotatef(degrees, x, y, z); }
void ofGLRenderer::rotateAboutX(float degrees) { glRotatef(degrees, 1.0f, 0.0f, 0.0f); }
void ofGLRenderer::rotateAboutY(float degrees) { glRotatef(degrees, 0.0f, 1.0f, 0.0f); }
void ofGLRenderer::rotateAboutZ(float degrees) { glRotatef(degrees, 0.0f, 0.0f, 1.0f); }
// The target is an offset from GL_MODELVIEW, relying on GL's consecutive values: 0 is model-view,
// 1 projection, 2 texture.
void ofGLRenderer::setMatrixTarget(int target) { glMatrixMode(GL_MODELVIEW + target); }
void ofGLRenderer::resetMatrix() { glLoadIdentity(); }
// Reads 16 floats in GL's column-major order, the layout in which pushView fetched them, and
// replaces the matrix of the current mode.
void ofGLRenderer::replaceMatrixFloats(const float* m) { glLoadMatrixf(m); }
void ofGLRenderer::replaceMatrix(const ofMat44& m) { replaceMatrixFloats(m.data()); }
void ofGLRenderer::multiplyMatrixFloats(const float* m) { glMultMatrixf(m); }
void ofGLRenderer::multiplyMatrix(const ofMat44& m) { multiplyMatrixFloats(m.data()); }

void ofGLRenderer::initClientStates() {
  // Vertex positions stay enabled for good. The optional arrays start disabled, and drawVertexData
  // switches them on just for its own draw.
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// ---- style state ----

void ofGLRenderer::setRectAnchorMode(int mode) { rectAnchor = mode; }
int ofGLRenderer::getRectAnchorMode() { return rectAnchor; }
void ofGLRenderer::setFillStyle(int style) { fillStyle = style; }
int ofGLRenderer::getFillStyle() { return fillStyle; }
// The width goes straight to GL and is not remembered here, so drawPath takes the value to restore
// from the current style.
void ofGLRenderer::setStrokeWidth(float width) { glLineWidth(width); }
void ofGLRenderer::setSmoothOutlines(bool smooth) { smoothOutlines = smooth; }

void ofGLRenderer::applyBlendKind(int kind) {
  // Each kind gives source * src + destination * dst; these starting values are ordinary alpha
  // blending, and the cases change only what differs.
  GLenum equation = GL_FUNC_ADD;
  GLenum src = GL_SRC_ALPHA;
  GLenum dst = GL_ONE_MINUS_SRC_ALPHA;
  switch (kind) {
    case BLEND_ALPHA: break;
    case BLEND_ADD: dst = GL_ONE; break;
    case BLEND_SUBTRACT:
      // Reversed, so the source is taken away from the destination: destination - source * alpha.
      equation = GL_FUNC_REVERSE_SUBTRACT;
      dst = GL_ONE;
      break;
    case BLEND_MULTIPLY: src = GL_DST_COLOR; break;
    case BLEND_SCREEN:
      // Gives source * (1 - destination) + destination, which brightens without passing 1: 0.5
      // over 0.5 gives 0.75.
      src = GL_ONE_MINUS_DST_COLOR;
      dst = GL_ONE;
      break;
    default: return;  // disabled or unknown: blending stays as it was
  }
  glEnable(GL_BLEND);
  // The pointer is null if the loader did not find the function; the equation in force then stays
  // and only the factors change.
  if (glBlendEquation) glBlendEquation(equation);  // entry point from the extension loader
  glBlendFunc(src, dst);
}

void ofGLRenderer::beginPointSprites() {
  glEnable(GL_POINT_SPRITE);
  // GL then generates texture coordinates across each point, so a whole texture maps onto it.
  glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, 1);
  glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
}

void ofGLRenderer::endPointSprites() { glDisable(GL_POINT_SPRITE); }

// ---- colours ----

void ofGLRenderer::setDrawColorGray(int g) { setDrawColorRGB(g, g, g); }
// The alpha of c is ignored; a takes its place.
void ofGLRenderer::setDrawColorAlpha(const ofRgbaByte& c, int a) { setDrawColorRGBA(c.r, c.g, c.b, a); }
void ofGLRenderer::setDrawColor(const ofRgbaByte& c) { setDrawColorRGBA(c.r, c.g, c.b, c.a); }

void ofGLRenderer::setDrawColorRGBA(int r, int g, int b, int a) {
  // Kept in 0..1 form so that drawVertexData can issue the same colour again.
  currentColor = ofRgbaFloat(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
  glColor4f(currentColor.r, currentColor.g, currentColor.b, currentColor.a);
}

void ofGLRenderer::setDrawColorRGB(int r, int g, int b) { setDrawColorRGBA(r, g, b, 255); }

// Reads 0xRRGGBB: 0xFF8000 gives 255, 128, 0. Higher bits are dropped and the alpha is 255.
void ofGLRenderer::setDrawColorHex(int hex) { setDrawColorRGB((hex >> 16) & 0xff, (hex >> 8) & 0xff, hex & 0xff); }

// ---- background and clearing ----

ofRgbaFloat& ofGLRenderer::getBackgroundColor() { return backgroundColor; }
bool ofGLRenderer::isAutoClear() { return autoClear; }
void ofGLRenderer::setAutoClear(bool on) { autoClear = on; }

void ofGLRenderer::setBackgroundRGBA(int r, int g, int b, int a) {
  setBackground(ofRgbaByte(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)));
}

void ofGLRenderer::setBackgroundHex(int hex, float alpha) {
  // Alpha counts from 0 to 255 and loses its fraction, so 127.9 becomes 127 and 1.0 is almost
  // transparent.
  setBackgroundRGBA((hex >> 16) & 0xff, (hex >> 8) & 0xff, hex & 0xff, ofTruncToInt32(alpha));
}

void ofGLRenderer::setBackgroundGray(float brightness) {
  const int b = ofTruncToInt32(brightness);
  setBackgroundRGBA(b, b, b, 255);
}

// Besides storing the colour this clears colour and depth immediately, so a call in the middle of
// a frame erases what was drawn before it.
void ofGLRenderer::setBackground(const ofRgbaByte& c) {
  backgroundColor = ofRgbaFloat(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
  glClearColor(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ofGLRenderer::clearGray(float brightness, float alpha) { clearRGBA(brightness, brightness, brightness, alpha); }

// Takes components in 0..255. The stored background colour is untouched, but GL's clear colour
// keeps these values until it is set again.
void ofGLRenderer::clearRGBA(float r, float g, float b, float a) {
  glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ofGLRenderer::clearAlphaChannel() {
  // With only alpha writable, the clear makes every pixel opaque and leaves its colour alone;
  // depth is not cleared either.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Without this, later drawing would write nothing but alpha.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}
