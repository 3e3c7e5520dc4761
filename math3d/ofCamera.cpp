// ofCamera: clip planes, projection, and taking over the renderer's view.
#include "ofCamera.h"

#include <cmath>

#include "ofGraphics.h"
#include "ofRenderTypes.h"

// Derives clip planes and projection from the viewport, and lends the renderer this camera's view
// between beginCamera and endCamera. The planes must be filled in before projectionMatrix reads
// them.
float ofCamera::imagePlaneDistance(const ofRectangle& viewport) const {
  const float halfAngle = static_cast<float>(fieldOfView * M_PI / 360.0);
  return static_cast<float>(viewport.height / (2.0 * std::tan(static_cast<double>(halfAngle))));
}

void ofCamera::computeClipPlanes(const ofRectangle& viewport) {
  if (nearPlane != 0.0f && farPlane != 0.0f) return;
  // With a 60 degree field and height 600, d is about 519.6, giving near 5.196 and far 5196; a
  // plane already set is kept, even if the viewport later changes.
  const float d = imagePlaneDistance(viewport);
  if (nearPlane == 0.0f) nearPlane = d / 100.0f;
  if (farPlane == 0.0f) farPlane = d * 10.0f;
}

ofMat44 ofCamera::projectionMatrix(const ofRectangle& viewport) const {
  ofMat44 m;
  m.makePerspectiveFov(fieldOfView, viewport.width / viewport.height, nearPlane, farPlane);
  return m;
}

ofMat44 ofCamera::modelViewProjection(const ofRectangle& viewport, const ofMat44& model) const {
  // Planes are derived on a copy, so this camera's zeros stay zero.
  ofCamera derived(*this);
  derived.computeClipPlanes(viewport);
  return model * viewMatrix() * derived.projectionMatrix(viewport);
}

void ofCamera::beginCamera(ofRectangle viewport) {
  // A repeated begin must not save again, or endCamera would restore this camera's own view.
  if (!active) ofSaveView();
  active = true;
  ofSetHandedness(HANDEDNESS_RIGHT);
  computeClipPlanes(viewport);
  ofSelectMatrix(MATRIX_PROJECTION);
  ofResetMatrix();
  ofLoadTransform(projectionMatrix(viewport));
  ofSelectMatrix(MATRIX_MODELVIEW);
  ofLoadTransform(inverseOf(nodeTransform()));
  ofSetViewport(viewport);  // y from the top
}

void ofCamera::endCamera() {
  if (!active) return;
  ofRestoreView();
  active = false;
}
