// ofNode: transform bookkeeping and the debug marker.
#include "ofNode.h"

#include "ofGraphics.h"

ofNode::ofNode() {
  // Each hook runs once here, on this class's own (empty) version.
  setNodePosition(0.0f, 0.0f, 0.0f);
  setEulerOrientation({0.0f, 0.0f, 0.0f});
  scaleFactors = {1.0f, 1.0f, 1.0f};
  rebuildTransform();
  scaleChanged();
}

void ofNode::drawMarker() {
  ofDrawCube(10.0f);
  ofDrawAxisTriad(20.0f);
}

void ofNode::setNodePosition(float x, float y, float z) { setNodePosition(ofVector3(x, y, z)); }

void ofNode::setNodePosition(const ofVector3& p) {
  position = p;
  transform.setTranslationRow(p);
  positionChanged();
}

void ofNode::moveBy(const ofVector3& offset) {
  position += offset;
  transform.setTranslationRow(position);
  positionChanged();
}

void ofNode::setEulerOrientation(const ofVector3& degrees) {
  orientation.makeThreeAxisAngles(degrees.y, {0.0f, 1.0f, 0.0f}, degrees.x, {1.0f, 0.0f, 0.0f}, degrees.z,
                                  {0.0f, 0.0f, 1.0f});
  rebuildTransform();
  orientationChanged();
}

void ofNode::applyRotation(const ofQuat& q) {
  orientation.multiplyInPlace(q);
  rebuildTransform();
}

void ofNode::setNodeScale(const ofVector3& factors) {
  scaleFactors = factors;
  rebuildTransform();
  scaleChanged();
}

void ofNode::clearTransform() {
  setNodePosition(0.0f, 0.0f, 0.0f);
  setEulerOrientation({0.0f, 0.0f, 0.0f});
}

void ofNode::rebuildTransform() {
  transform.makeScaling(scaleFactors);
  transform.appendRotation(orientation);
  transform.setTranslationRow(position);
  for (int i = 0; i < 3; ++i) {
    // A zero or negative scale factor cannot give a unit axis: that axis keeps its last value.
    if (scaleFactors[i] > 0.0f)
      axes[i] = ofVector3(transform.m[i][0], transform.m[i][1], transform.m[i][2]) / scaleFactors[i];
  }
}
