// ofNode: a positioned, oriented and scaled object in 3D space with a cached transform and unit
// axes. Nodes have no parent: the transform is also the world transform. Main thread only.
#pragma once

#include "ofMat44.h"
#include "ofQuat.h"
#include "ofVector3.h"

class ofNode {
 public:
  ofNode();
  virtual ~ofNode() = default;

  // Draws a cube of edge 10 at the origin of the current model-view, then an axis triad of length 20.
  virtual void drawMarker();
  // Hooks called after the position, orientation or scale changed; empty here.
  virtual void positionChanged() {}
  virtual void orientationChanged() {}
  virtual void scaleChanged() {}

  // Moves the node to a position (world units); only the transform's translation row changes.
  void setNodePosition(float x, float y, float z);
  void setNodePosition(const ofVector3& p);
  const ofVector3& nodePosition() const { return position; }
  // Moves the node by an offset (world units).
  void moveBy(const ofVector3& offset);

  // Unit axes of the node's rotation; the camera looks along -axisZ().
  const ofVector3& axisX() const { return axes[0]; }
  const ofVector3& axisY() const { return axes[1]; }
  const ofVector3& axisZ() const { return axes[2]; }
  // Scale, then rotate, then translate.
  ofMat44 nodeTransform() const { return transform; }
  const ofQuat& nodeOrientation() const { return orientation; }
  const ofVector3& nodeScale() const { return scaleFactors; }

  // Orientation from Euler angles in degrees: about y first, then x, then z.
  void setEulerOrientation(const ofVector3& degrees);
  // Turns the node by q after its current orientation; calls no hook.
  void applyRotation(const ofQuat& q);
  // Sets the scale factors per axis.
  void setNodeScale(const ofVector3& factors);
  // Back to the origin with no rotation; the scale is kept.
  void clearTransform();
  // Rebuilds the transform and the axes from position, orientation and scale.
  void rebuildTransform();

 protected:
  ofVector3 position{0.0f, 0.0f, 0.0f};
  ofQuat orientation;  // (0, 0, 0, 1)
  ofVector3 scaleFactors{1.0f, 1.0f, 1.0f};
  ofVector3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  ofMat44 transform;  // identity
};
