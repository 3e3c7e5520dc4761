// OpenGL renderer drawing operations: meshes and vertex arrays, point lists and polylines, the
// primitives with their scratch arrays, the circle table and sphere mesh caches, paths and bitmap text.
#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "ofAppRunner.h"
#include "ofBitmapFont.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofMesh.h"
#include "ofPath.h"
#include "ofPolyline.h"
#include "ofRectangle.h"
#include "ofVector2.h"
#include "ofVector3.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Sphere resolutions beyond this saturate: more rings would only build a mesh of millions of
// vertices (and twice the count would overflow an int).
constexpr int kMaxSphereResolution = 256;

// Runs `draw` inside the outline smoothing bracket when `smoothed` is true.
template <typename Draw>
void withSmoothing(bool smoothed, Draw draw) {
  // The plain path leaves blending and line state exactly as the caller set them.
  if (!smoothed) {
    draw();
    return;
  }
  // Saves the enable switches and the blend function, both changed below, so that glPopAttrib
  // brings the caller's blending back after the draw.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_LINE_SMOOTH);
  // Smoothed lines carry their edge coverage in alpha, which shows only when blending is on.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  draw();
  glPopAttrib();
}

}  // namespace

// The result is a plain unsigned, the type behind GLenum, so that the header can declare the
// function without a GL header.
unsigned ofGLPrimitiveFor(int primitive) {
  switch (primitive) {
    case PRIMITIVE_TRIANGLES: return GL_TRIANGLES;
    case PRIMITIVE_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    case PRIMITIVE_TRIANGLE_FAN: return GL_TRIANGLE_FAN;
    case PRIMITIVE_LINES: return GL_LINES;
    case PRIMITIVE_LINE_STRIP: return GL_LINE_STRIP;
    case PRIMITIVE_LINE_LOOP: return GL_LINE_LOOP;
    case PRIMITIVE_POINTS: return GL_POINTS;
    default:
      ofLogError("OF") << "asked for unsupported or non existant primitive mode " << primitive
                       << " returning GL_TRIANGLES";
      return GL_TRIANGLES;
  }
}

unsigned ofGLPolyModeFor(int polyMode) {
  switch (polyMode) {
    case POLY_MODE_POINTS: return GL_POINT;
    case POLY_MODE_WIREFRAME: return GL_LINE;
    case POLY_MODE_FILL: return GL_FILL;
    default:
      ofLogError("OF") << "asked for unsupported or non existant poly mode " << polyMode << " returning GL_FILL";
      return GL_FILL;
  }
}

// ---- meshes ----

void ofGLRenderer::drawVertexData(const ofMesh& mesh, bool useColors, bool useTextures, bool useNormals) {
  const size_t numVertices = mesh.getNumVertices();
  const size_t numIndices = mesh.getNumIndices();
  if (numVertices == 0) return;  // nothing to read: also keeps GL off a stale vertex pointer

  // An indexed draw may only name existing vertices.
  if (numIndices > 0) {
    // Each indexed draw scans all its indices once. With 4 vertices the indices 0 to 3 pass, while
    // a single 4 rejects the whole mesh, since GL itself would read past the array.
    const uint32_t* idx = mesh.getIndexPointer();
    const uint32_t maxIndex = *std::max_element(idx, idx + numIndices);
    if (maxIndex >= numVertices) {
      ofLogWarning("OF") << "drawVertexData: index " << maxIndex << " beyond the " << numVertices
                         << " vertices, mesh not drawn";
      return;
    }
  }
  // An optional array shorter than the vertex array is not handed to GL (it would read past its end).
  const bool normalsOn = useNormals && mesh.getNumNormals() >= numVertices;
  // Three colours for four vertices switch the colour array off; the mesh is still drawn, in the
  // current drawing colour. Surplus entries do no harm.
  const bool colorsOn = useColors && mesh.getNumColors() >= numVertices;
  const bool texOn = useTextures && mesh.getNumTexCoords() >= numVertices;

  glEnableClientState(GL_VERTEX_ARRAY);
  // GL gets addresses in the mesh's own memory and reads them during the draw call, so the mesh
  // must not change before that. No buffer object may be bound to GL_ARRAY_BUFFER, or the pointers
  // would be taken as offsets into it.
  glVertexPointer(3, GL_FLOAT, sizeof(ofVector3), mesh.getVerticesPointer());
  if (normalsOn) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, sizeof(ofVector3), mesh.getNormalsPointer());
  }
  if (colorsOn) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, sizeof(ofRgbaFloat), mesh.getColorsPointer());
  }
  if (texOn) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Texture coordinates are read as tightly packed pairs of floats.
    glTexCoordPointer(2, GL_FLOAT, 2 * sizeof(float), mesh.getTexCoordsPointer());
  }
  const GLenum prim = ofGLPrimitiveFor(mesh.primitiveMode());
  if (numIndices > 0) {
    // The indices are 32-bit, matching GL_UNSIGNED_INT; they pick the vertices, so vertices can be
    // shared or left unused.
    glDrawElements(prim, static_cast<GLsizei>(numIndices), GL_UNSIGNED_INT, mesh.getIndexPointer());
  } else {
    glDrawArrays(prim, 0, static_cast<GLsizei>(numVertices));
  }
  // The tests look at what the mesh holds, not at what was enabled. That covers every array
  // switched on above, because enabling one needs at least as many entries as vertices, which is
  // more than zero. The vertex array stays on.
  if (mesh.getNumColors() > 0) glDisableClientState(GL_COLOR_ARRAY);
  if (mesh.getNumNormals() > 0) glDisableClientState(GL_NORMAL_ARRAY);
  if (mesh.getNumTexCoords() > 0) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // After a draw with a colour array GL's current colour is undefined: the drawing colour again.
  if (colorsOn) glColor4f(currentColor.r, currentColor.g, currentColor.b, currentColor.a);
}

// Draws through drawVertexData inside two nested brackets. Smoothing depends on smoothOutlines
// alone here, not on the fill style or the polygon mode.
void ofGLRenderer::drawMesh(const ofMesh& mesh, int polyMode, bool useColors, bool useTextures, bool useNormals) {
  withSmoothing(smoothOutlines, [&] {
    // Saves the polygon mode, so that a wireframe or point mesh does not turn later filled shapes
    // into lines or points. It is popped inside the lambda, before the smoothing bracket pops its
    // own entry, as GL's attribute stack requires.
    glPushAttrib(GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, ofGLPolyModeFor(polyMode));
    drawVertexData(mesh, useColors, useTextures, useNormals);
    glPopAttrib();
  });
}

// ---- point lists and polylines ----

void ofGLRenderer::drawVertices(const std::vector<ofVector3>& points, int primitive) {
  // Nothing to draw, and data() of an empty vector may be null.
  if (points.empty()) return;
  withSmoothing(smoothOutlines, [&] {
    glEnableClientState(GL_VERTEX_ARRAY);
    // Only positions are supplied. The normal, colour and texture coordinate arrays must be off at
    // this point, as initClientStates and the end of drawVertexData leave them, or GL would read
    // through old pointers. The same holds for drawPolyline and drawScratch.
    glVertexPointer(3, GL_FLOAT, sizeof(ofVector3), points.data());
    glDrawArrays(ofGLPrimitiveFor(primitive), 0, static_cast<GLsizei>(points.size()));
  });
}

void ofGLRenderer::drawPolyline(const ofPolyline& polyline) {
  if (polyline.size() == 0) return;
  withSmoothing(smoothOutlines, [&] {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(ofVector3), polyline.points().data());
    // A loop adds the closing edge itself, so a closed polyline need not repeat its first point:
    // three points give three edges when closed and two when open.
    glDrawArrays(polyline.isClosed() ? GL_LINE_LOOP : GL_LINE_STRIP, 0, static_cast<GLsizei>(polyline.size()));
  });
}

// ---- primitives ----

void ofGLRenderer::drawScratch(const std::vector<ofVector3>& points, size_t count, unsigned glPrimitive,
                               bool smoothed) {
  // The count is passed apart from the vector and must not exceed its size. Zero occurs when an
  // ellipse is drawn before the circle table has been built.
  if (count == 0) return;
  withSmoothing(smoothed, [&] {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(ofVector3), points.data());
    glDrawArrays(glPrimitive, 0, static_cast<GLsizei>(count));
  });
}

void ofGLRenderer::drawSegment(float x1, float y1, float z1, float x2, float y2, float z2) {
  // The constructor sized this vector to two points, so the slots are overwritten in place and no
  // draw allocates memory. The rectangle and triangle scratch arrays work the same way.
  linePoints[0] = ofVector3(x1, y1, z1);
  linePoints[1] = ofVector3(x2, y2, z2);
  // A segment has no interior, so smoothing follows the flag alone and ignores the fill style.
  drawScratch(linePoints, 2, GL_LINES, smoothOutlines);
}

void ofGLRenderer::drawRect(float x, float y, float z, float w, float h) {
  // Any anchor mode other than the corner one takes x, y as the centre: x = 100 with w = 40 spans
  // 80 to 120.
  if (rectAnchor == RECT_ANCHOR_CORNER) {
    // The corners run around the edge in order, which lets the same four points serve as a fan
    // when filled and as a loop when outlined.
    rectPoints[0] = ofVector3(x, y, z);
    rectPoints[1] = ofVector3(x + w, y, z);
    rectPoints[2] = ofVector3(x + w, y + h, z);
    rectPoints[3] = ofVector3(x, y + h, z);
  } else {
    const float hw = w / 2.0f;
    const float hh = h / 2.0f;
    rectPoints[0] = ofVector3(x - hw, y - hh, z);
    rectPoints[1] = ofVector3(x + hw, y - hh, z);
    rectPoints[2] = ofVector3(x + hw, y + hh, z);
    rectPoints[3] = ofVector3(x - hw, y + hh, z);
  }
  // Only the solid style fills; every other style draws the outline, smoothed or not as
  // outlineSmoothed decides.
  const bool filled = fillStyle == FILL_SOLID;
  drawScratch(rectPoints, 4, filled ? GL_TRIANGLE_FAN : GL_LINE_LOOP, outlineSmoothed());
}

void ofGLRenderer::drawTri(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3) {
  triPoints[0] = ofVector3(x1, y1, z1);
  triPoints[1] = ofVector3(x2, y2, z2);
  triPoints[2] = ofVector3(x3, y3, z3);
  const bool filled = fillStyle == FILL_SOLID;
  drawScratch(triPoints, 3, filled ? GL_TRIANGLE_FAN : GL_LINE_LOOP, outlineSmoothed());
}

void ofGLRenderer::drawCircleShape(float x, float y, float z, float radius) {
  // The ellipse takes full width and height and halves them again, hence the doubling.
  drawEllipseShape(x, y, z, radius * 2.0f, radius * 2.0f);
}

// Scales and moves the cached unit circle into circlePoints, so no sine or cosine is computed per
// draw. The point x, y is the centre whatever the rectangle anchor mode is.
void ofGLRenderer::drawEllipseShape(float x, float y, float z, float w, float h) {
  // Both are empty until setCircleSegments has run; n is then 0 and nothing is drawn.
  const size_t n = std::min(circleTable.size(), circlePoints.size());
  const float rx = w / 2.0f;
  const float ry = h / 2.0f;
  for (size_t i = 0; i < n; ++i) {
    const ofVector3& p = circleTable[i];
    // With w = 40 and h = 20 the table point (1, 0) becomes (x + 20, y) and (0, 1) becomes (x, y +
    // 10).
    circlePoints[i] = ofVector3(x + rx * p.x, y + ry * p.y, z);
  }
  const bool filled = fillStyle == FILL_SOLID;
  // The table goes all the way to 360 degrees and so ends where it began; a strip therefore closes
  // the outline without a loop. The fan starts from a point on the rim and needs no centre point,
  // because an ellipse is convex.
  drawScratch(circlePoints, n, filled ? GL_TRIANGLE_FAN : GL_LINE_STRIP, outlineSmoothed());
}

void ofGLRenderer::drawSphereShape(float x, float y, float z, float radius) {
  (void)x;  // the sphere is centred on the current origin
  (void)y;
  (void)z;
  // The scale below also changes the length of the normals, so GL has to bring them back to unit
  // length for lighting.
  glEnable(GL_NORMALIZE);
  glPushMatrix();
  // The mesh is a unit sphere, so scaling by the radius gives the size. setSphereSegments must
  // have built it beforehand.
  glScalef(radius, radius, radius);
  // Unlike the flat shapes, which fill only in the solid style, the sphere is filled in every
  // style but the outline one.
  if (fillStyle != FILL_OUTLINE) {
    sphereMesh->drawFilled();
  } else {
    sphereMesh->drawAsWireframe();
  }
  glPopMatrix();
  glDisable(GL_NORMALIZE);
}

// ---- caches ----

void ofGLRenderer::setCircleSegments(int n) {
  // Zero and negative counts become 1, which also keeps the size comparison below meaningful.
  if (n < 1) n = 1;
  // A table of n segments holds n + 1 points, so 20 segments match a size of 21 and the rebuild is
  // skipped.
  if (circleTable.size() == static_cast<size_t>(n) + 1) return;
  circleTable.clear();
  circleTable.arc(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 360.0f, n);
  // The scratch array follows the table's size, so drawEllipseShape has a slot for each table
  // point.
  circlePoints.resize(circleTable.size());
  ++circleBuilds;
}

void ofGLRenderer::setSphereSegments(int requested) {
  // The unclamped request is compared, so repeating 300 does not rebuild. The vertex test is
  // needed for a first request of 0, which equals the initial sphereBuiltSegments although no mesh
  // exists yet.
  if (sphereMesh->getNumVertices() > 0 && requested == sphereBuiltSegments) return;
  sphereBuiltSegments = requested;
  const int n = std::max(-kMaxSphereResolution, std::min(requested, kMaxSphereResolution));

  // A count of n gives 2n columns around the sphere and n bands from pole to pole: 20 gives 40
  // columns and 20 bands.
  int segments = 2 * n;
  float half = static_cast<float>(segments) / 2.0f;
  // A negative count yields as many columns and bands as its positive twin, but the steps below
  // stay negative, so the sphere is traversed the other way.
  if (segments < 0) {
    segments = -segments;
    half = -half;
  }
  // Sets a floor of 4 columns and 2 bands. For a request of 0 the steps then come to 90 degrees
  // each way: pole to equator, equator to pole.
  if (segments < 4) {
    segments = 4;
    half = 2.0f;
  }
  sphereMesh->clearAll();
  sphereMesh->setPrimitiveMode(PRIMITIVE_TRIANGLE_STRIP);

  // Steps follow the requested count; a zero count (no steps at all) uses the adjusted one.
  const float base = (n == 0) ? static_cast<float>(segments) : 2.0f * static_cast<float>(n);
  // For n = 20 the base is 40: both steps are 9 degrees, and a texture step is 1/40.
  const float lonStep = 2.0f * kPi / base;
  const float latStep = kPi / (base / 2.0f);
  const float texStep = 1.0f / base;

  // Each pass adds one band between two latitudes. Its last vertex falls on the same position as
  // the first of the next band, so the triangles joining them have no area and a single strip can
  // hold the whole sphere. For n = 20 that is 20 bands of 82 vertices, 1640 in all.
  for (int k = 0; static_cast<float>(k) < half; ++k) {
    // Latitude starts at -90 degrees, where y = -1, and rises by one step per band when the count
    // is positive.
    const float phi0 = -kPi / 2.0f + static_cast<float>(k) * latStep;
    const float phi1 = phi0 + latStep;
    // The inclusive bound repeats the first column at the end. The two share a position but not a
    // texture coordinate, 0 against 1, so the texture does not run backwards across the seam.
    for (int j = 0; j <= segments; ++j) {
      const float theta = static_cast<float>(j) * lonStep;
      const ofVector3 v0(std::cos(theta) * std::cos(phi0), std::sin(phi0), std::sin(theta) * std::cos(phi0));
      sphereMesh->appendVertex(v0);
      // On a unit sphere centred on the origin the position is its own normal.
      sphereMesh->appendNormal(v0);
      sphereMesh->appendTexCoord(ofVector2(static_cast<float>(j) * texStep, 2.0f * static_cast<float>(k) * texStep));
      // Lower and upper vertices alternate, the order a triangle strip needs.
      const ofVector3 v1(std::cos(theta) * std::cos(phi1), std::sin(phi1), std::sin(theta) * std::cos(phi1));
      sphereMesh->appendVertex(v1);
      sphereMesh->appendNormal(v1);
      sphereMesh->appendTexCoord(
          ofVector2(static_cast<float>(j) * texStep, 2.0f * static_cast<float>(k + 1) * texStep));
    }
  }
}

// ---- paths ----

void ofGLRenderer::drawPath(const ofPath& path) {
  // Copied up front: it tints the shape's own colours and is set again at the end.
  const ofRgbaByte prevColor = ofCurrentStyle().drawColor;
  const bool ownColors = path.getUseShapeColor();
  // Multiplies a shape colour by the style's drawing colour: 200 against 128 gives about 100.
  // Alpha is scaled separately, so 128 against 128 gives 64; the 255 inside the temporary colour
  // is not used, because setDrawColorAlpha takes its alpha from the second argument.
  auto modulated = [&](const ofRgbaByte& c) {
    setDrawColorAlpha(
        ofRgbaByte(static_cast<float>(c.r * prevColor.r / 255), static_cast<float>(c.g * prevColor.g / 255),
                   static_cast<float>(c.b * prevColor.b / 255), 255.0f),
        static_cast<int>(c.a / 255.0f * prevColor.a));
  };
  if (path.isFilled()) {
    if (ownColors) modulated(path.getFillColor());
    // Without shape colours the fill uses whatever drawing colour is in force. Colours, texture
    // coordinates and normals take part only if the tessellation holds enough of them.
    drawVertexData(path.tessellation(), true, true, true);
  }
  // A width of zero means no outline. The stroke follows the fill so that it lies on top of it.
  if (path.getStrokeWidth() > 0.0f) {
    const float prevWidth = ofCurrentStyle().lineWidth;
    if (ownColors) modulated(path.getStrokeColor());
    setStrokeWidth(path.getStrokeWidth());
    // Each outline is drawn on its own, closed or open as it says, and smoothed by the flag even
    // if the fill style is solid.
    for (const ofPolyline& outline : path.outlines()) drawPolyline(outline);
    // setStrokeWidth keeps no record, so the style's line width is put back, or later lines would
    // inherit the path's.
    setStrokeWidth(prevWidth);
  }
  if (ownColors) setDrawColor(prevColor);
}

// ---- bitmap text ----

void ofGLRenderer::drawBitmapText(std::string text, float x, float y, float z, int mode) {
  // The starting values are GL's own defaults. The factors in force are read here and put back on
  // both ways out of the method.
  GLint savedSrc = GL_ONE;
  GLint savedDst = GL_ZERO;
  glGetIntegerv(GL_BLEND_SRC, &savedSrc);
  glGetIntegerv(GL_BLEND_DST, &savedDst);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  float penX = 0.0f;
  // Most modes move the origin to the text position through the matrix, so the pen starts at 0
  // with an offset of -8 on y; the at-point mode adds the position to the pen instead.
  float penY = -8.0f;
  // These flags record what the chosen mode has pushed, so that the end undoes exactly that.
  bool pushedView = false;
  bool pushedModelView = false;
  bool pushedProjection = false;

  switch (mode) {
    case BITMAP_TEXT_AT_POINT:
      penX = x;
      penY = y - 8.0f;
      break;
    case BITMAP_TEXT_SCREEN: {
      // This mode changes the viewport as well as both matrices, so it saves all three with
      // pushView; popView restores them at the end.
      pushView();
      pushedView = true;
      const ofRectangle r = ofWindowRect();
      setViewport(r.x, r.y, r.width, r.height, true);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      // With an identity projection the model-view matrix maps pixels straight to clip space, y
      // running down from the top: in an 800 by 600 window, (400, 150) becomes (0, 0.5).
      glTranslatef(-1.0f, 1.0f, 0.0f);
      glScalef(2.0f / r.width, -2.0f / r.height, 1.0f);
      translateBy(x, y, 0.0f);
      break;
    }
    case BITMAP_TEXT_VIEWPORT: {
      // Same mapping as the screen mode, but sized to the current viewport. The viewport itself
      // stays, so pushing the two GL matrices is enough.
      const ofRectangle r = getViewportRect();
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      pushedProjection = pushedModelView = true;
      glTranslatef(-1.0f, 1.0f, 0.0f);
      glScalef(2.0f / r.width, -2.0f / r.height, 1.0f);
      translateBy(x, y, 0.0f);
      break;
    }
    case BITMAP_TEXT_MODEL:
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      pushedModelView = true;
      translateBy(x, y, z);
      // The text is laid out with y running down, so y is mirrored for a space where it points up;
      // the zero flattens the glyphs into the plane of the anchor point.
      scaleBy(1.0f, -1.0f, 0.0f);
      break;
    case BITMAP_TEXT_BILLBOARD: {
      GLdouble modelView[16];
      GLdouble projection[16];
      GLint viewport[4];
      glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
      glGetDoublev(GL_PROJECTION_MATRIX, projection);
      glGetIntegerv(GL_VIEWPORT, viewport);
      // With its origin at zero, the projected position counts from the viewport's own corner,
      // which is what the mapping below expects.
      viewport[0] = 0;
      viewport[1] = 0;
      GLdouble winX = 0.0, winY = 0.0, winZ = 0.0;
      const bool projected = gluProject(x, y, z, modelView, projection, viewport, &winX, &winY, &winZ) == GL_TRUE;
      // On or behind the far plane, or no projection at all (a point on the eye's plane).
      if (!projected || !(winZ < 1.0)) {
        // No matrix has been pushed yet at this point, so the blend factors are all that has to be
        // restored before leaving. The negated comparison above also catches a depth that is not a
        // number.
        glBlendFunc(static_cast<GLenum>(savedSrc), static_cast<GLenum>(savedDst));
        return;
      }
      const ofRectangle r = getViewportRect();
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      pushedProjection = pushedModelView = true;
      // gluProject counts y from the bottom, so this mapping starts at the lower left corner and
      // keeps y upward, unlike the two modes above.
      glTranslatef(-1.0f, -1.0f, 0.0f);
      glScalef(2.0f / r.width, 2.0f / r.height, 1.0f);
      glTranslatef(static_cast<float>(winX), static_cast<float>(winY), 0.0f);
      // After the anchor is placed, y is mirrored so that further lines of text run downward.
      glScalef(1.0f, -1.0f, 1.0f);
      break;
    }
    default: break;
  }

  ofBitmapGlyphBatch& batch = ofSharedGlyphBatch();
  // The text length is an upper bound, since line breaks and skipped characters add no glyph.
  batch.begin(static_cast<int>(text.size()));
  for (const char c : text) {
    // Control characters and bytes from 128 up, negative as signed char, are skipped without
    // moving the pen. Text "ab", a line break and "c" at (10, 20) in at-point mode puts a at (10,
    // 12), b at (18, 12) and c at (10, 25), the last from 25.6 truncated.
    if (c == '\n') {
      penY += 13.6f;
      penX = (mode == BITMAP_TEXT_AT_POINT) ? x : 0.0f;
    } else if (static_cast<signed char>(c) >= 32) {
      batch.add(c, ofTruncToInt32(penX), ofTruncToInt32(penY));  // saturates far off screen
      penX += 8.0f;
    }
  }
  batch.end();

  // The batch has ended by now, so the matrices can go. Each pop needs its own mode set first, as
  // glPopMatrix acts on the current one.
  if (pushedModelView) {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  if (pushedProjection) {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // Leaves model-view current, so that later transforms do not land on the projection.
    glMatrixMode(GL_MODELVIEW);
  }
  if (pushedView) popView();
  glBlendFunc(static_cast<GLenum>(savedSrc), static_cast<GLenum>(savedDst));
}
