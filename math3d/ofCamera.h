// ofCamera: a node that takes over the renderer's projection and model-view for a viewport;
// between beginCamera and endCamera everything drawn is seen from the node. Main thread only
// (the thread that owns the GL context), within one frame's drawing.
#pragma once

#include "ofMat44.h"
#include "ofNode.h"
#include "ofRectangle.h"

class ofCamera : public ofNode {
 public:
  ofCamera() = default;

  // Saves the view (once while active) and loads this camera's projection, view and viewport.
  virtual void beginCamera(ofRectangle viewport);
  // Restores the view saved by beginCamera; nothing when not active.
  virtual void endCamera();

  // Far clip distance (world units); 0 derives it on the next beginCamera.
  void setFarPlane(float distance) { farPlane = distance; }
  float getFarPlane() const { return farPlane; }
  // Near clip distance; 0 until the first beginCamera derives it.
  float getNearPlane() const { return nearPlane; }
  // Vertical field of view in degrees (60).
  float getFieldOfView() const { return fieldOfView; }
  // Whether a view has been saved by beginCamera and not yet restored.
  bool isActive() const { return active; }

  // Distance at which one world unit spans one pixel vertically in this viewport.
  float imagePlaneDistance(const ofRectangle& viewport) const;
  // Fills in zero clip planes from the viewport (near d/100, far d*10); kept once derived.
  void computeClipPlanes(const ofRectangle& viewport);
  // Perspective projection for the viewport with the current clip planes.
  ofMat44 projectionMatrix(const ofRectangle& viewport) const;
  // The model-view matrix beginCamera loads: the inverse of the node's transform.
  ofMat44 viewMatrix() const { return inverseOf(nodeTransform()); }
  // What a point drawn after beginCamera(viewport) and then `model` (the transform the caller adds,
  // applied to the point first) goes through to clip space: model, view, projection. Clip planes
  // still 0 are taken as beginCamera would derive them; the camera is not changed.
  ofMat44 modelViewProjection(const ofRectangle& viewport, const ofMat44& model = ofMat44()) const;

 protected:
  float fieldOfView = 60.0f;  // degrees, vertical
  float nearPlane = 0.0f;     // 0: derive on the next beginCamera
  float farPlane = 0.0f;      // 0: derive on the next beginCamera
  bool active = false;
};
