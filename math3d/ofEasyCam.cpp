// ofEasyCam: mouse tracking, orbit/roll, pan/dolly, inertia and reset.
#include "ofEasyCam.h"

#include <cmath>

#include "ofUtils.h"

namespace {

const uint32_t kDoublePressMillis = 200;                 // two press starts closer than this reset the view
const float kStopThreshold = 1e-6f;                      // coasting ends when every component is this small
const float kDistanceEpsilon = 1.1920928955078125e-07f;  // keeps a pan moving at distance 0
// Pan and dolly steps scale with the distance to the target, but never with less than this share
// of the remembered distance: near the target they would all but freeze.
const float kMotionScaleFloor = 0.1f;
// A dolly stops this share of the remembered distance in front of the target: it never reaches it
// or passes through it.
const float kMinDepthShare = 0.01f;

bool allBelow(const ofVector3& v, float limit) {
  return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

}  // namespace

ofEasyCam::ofEasyCam() {
  resetView();
  if (!listening) {
    listening = true;
    ofSubscribe(ofGetEventHub().onUpdate, this, &ofEasyCam::onFrameUpdate);
    ofSubscribe(ofGetEventHub().onMousePressed, this, &ofEasyCam::onMousePressed);
    ofSubscribe(ofGetEventHub().onMouseReleased, this, &ofEasyCam::onMouseReleased);
  }
}

ofEasyCam::~ofEasyCam() {
  if (listening) {
    listening = false;
    ofUnsubscribe(ofGetEventHub().onUpdate, this, &ofEasyCam::onFrameUpdate);
    ofUnsubscribe(ofGetEventHub().onMousePressed, this, &ofEasyCam::onMousePressed);
    ofUnsubscribe(ofGetEventHub().onMouseReleased, this, &ofEasyCam::onMouseReleased);
  }
}

void ofEasyCam::beginCamera(ofRectangle viewport) {
  lastViewport = viewport;
  ofCamera::beginCamera(viewport);
}

void ofEasyCam::setOrbitDistance(float d) { placeAtDistance(d, true); }

void ofEasyCam::placeAtDistance(float d, bool remember) {
  if (!(d > 0.0f) || std::isinf(d)) return;  // NaN fails the first test; infinity cannot be drawn
  if (remember) rememberedDistance = d;
  setNodePosition(orbitTarget.nodePosition() + axisZ() * d);
  distanceIsSet = true;
}

float ofEasyCam::orbitDistance() const { return (orbitTarget.nodePosition() - nodePosition()).length(); }

void ofEasyCam::resetView() {
  orbitTarget.clearTransform();
  orbitTarget.setNodePosition(0.0f, 0.0f, 0.0f);
  clearTransform();
  setNodePosition(0.0f, 0.0f, rememberedDistance);
  spin = {0.0f, 0.0f, 0.0f};
  drift = {0.0f, 0.0f, 0.0f};
  dollyRate = 0.0f;
}

float ofEasyCam::motionScale() const {
  const float floor = kMotionScaleFloor * rememberedDistance;
  const float d = orbitDistance();
  return (d > floor ? d : floor) + kDistanceEpsilon;
}

float ofEasyCam::limitDolly(float step) const {
  if (!(step < 0.0f)) return step;  // moving away (or not at all) is never limited
  const float depth = (nodePosition() - orbitTarget.nodePosition()).dot(axisZ());
  const float nearest = kMinDepthShare * rememberedDistance;
  if (depth + step >= nearest) return step;
  return depth > nearest ? nearest - depth : 0.0f;
}

void ofEasyCam::onFrameUpdate(ofEventArgs& /*args*/) {
  if (!distanceIsSet && autoDistance) placeAtDistance(imagePlaneDistance(lastViewport), true);
  const float shorter = lastViewport.width > lastViewport.height ? lastViewport.height : lastViewport.width;
  degreesPerPixel = rotateSensitivity * 180.0f / shorter;
  trackMouse();
  if (rotating) {
    applySpin();
  } else if (panning) {
    applyDrift();
  }
}

void ofEasyCam::onMousePressed(ofMouseEventArgs& args) {
  // The wheel's steps (buttons 3 and up) are no presses; a second button during a drag changes nothing.
  if (args.button < 0 || args.button > 2 || dragActive) return;
  const ofVector2 at(static_cast<float>(args.x), static_cast<float>(args.y));
  // Press start: only inside the viewport (edges excluded).
  if (!lastViewport.containsPoint(at)) return;
  if (ignoredArea.width > 0 && ignoredArea.height > 0 && ignoredArea.containsPoint(at)) return;
  const float w = lastViewport.width, h = lastViewport.height;
  const float vx = lastViewport.x, vy = lastViewport.y;
  const uint32_t now = static_cast<uint32_t>(ofElapsedMillis());
  if (lastPressMillis != 0 && static_cast<uint32_t>(now - lastPressMillis) < kDoublePressMillis) resetView();
  if ((middleButtonPans && args.button == 1) || ofIsKeyDown(panKey) || args.button == 2) {
    panning = true;
    rotating = false;
  } else if (args.button == 0) {
    panning = false;
    rotating = true;
    const ofVector2 offset = at - ofVector2(vx + w * 0.5f, vy + h * 0.5f);
    const float radius = (w * 0.5f > h * 0.5f) ? h * 0.5f : w * 0.5f;
    pressInsideDisc = offset.length() < radius;
  }
  // A press holds the view still until the pointer moves: a click ends any coasting.
  spin = {0.0f, 0.0f, 0.0f};
  drift = {0.0f, 0.0f, 0.0f};
  dollyRate = 0.0f;
  lastPressMillis = now;
  currentMouse = at;
  previousMouse = at;
  dragActive = true;
  coasting = false;
}

void ofEasyCam::onMouseReleased(ofMouseEventArgs& /*args*/) {
  // Release of the last held button: the last motion goes on, damped.
  if (!dragActive || ofIsMouseButtonDown(-1)) return;
  dragActive = false;
  coasting = true;
}

void ofEasyCam::trackMouse() {
  const float w = lastViewport.width, h = lastViewport.height;
  const float vx = lastViewport.x, vy = lastViewport.y;
  currentMouse = ofVector2(static_cast<float>(ofCurrentMouseX()), static_cast<float>(ofCurrentMouseY()));
  if (!dragActive) return;

  // Drag.
  mouseDelta = currentMouse - previousMouse;
  if (panning) {
    drift = {0.0f, 0.0f, 0.0f};
    dollyRate = 0.0f;
    const float k = motionScale();
    if (ofIsMouseButtonDown(2)) {
      dollyRate = (mouseDelta.y * dollySensitivity) / h;  // dragging down moves away from the target
      drift.z = k * dollyRate;
    } else {
      drift.x = k * (-mouseDelta.x * panSensitivity) / w;  // the scene follows the mouse
      drift.y = k * (mouseDelta.y * panSensitivity) / h;
    }
  } else {
    spin = {0.0f, 0.0f, 0.0f};
    if (pressInsideDisc) {
      spin.x = -mouseDelta.y * degreesPerPixel;
      spin.y = -mouseDelta.x * degreesPerPixel;
    } else {
      const ofVector2 centre(w * 0.5f, h * 0.5f);
      const ofVector2 a = previousMouse - ofVector2(vx, vy) - centre;
      const ofVector2 b = currentMouse - ofVector2(vx, vy) - centre;
      spin.z = -(b.angleTo(a));
    }
  }
  previousMouse = currentMouse;
}

void ofEasyCam::applySpin() {
  if (coasting) {
    spin *= inertiaFactor;
    if (allBelow(spin, kStopThreshold)) {
      coasting = false;
      rotating = false;
    }
  }
  frameRotation.makeThreeAxisAngles(spin.x, axisX(), spin.y, axisY(), spin.z, axisZ());
  ofMat44 r;
  r.makeRotation(frameRotation);
  const ofVector3 offset = nodePosition() - orbitTarget.nodePosition();
  setNodePosition(orbitTarget.nodePosition() + r.transformPoint(offset));
  applyRotation(frameRotation);
}

void ofEasyCam::applyDrift() {
  if (coasting) {
    drift.x *= inertiaFactor;
    drift.y *= inertiaFactor;
    // A coasting dolly keeps its share of the distance, not its length: each step is worked out
    // from where the camera is now, so it slows down as the target comes near.
    dollyRate *= inertiaFactor;
    drift.z = dollyRate * motionScale();
    if (allBelow(drift, kStopThreshold)) {
      coasting = false;
      panning = false;
    }
  }
  const float dolly = limitDolly(drift.z);
  if (dolly != drift.z) {
    drift.z = dolly;
    dollyRate = 0.0f;  // stopped in front of the target: nothing more to coast
  }
  moveBy(axisX() * drift.x + axisY() * drift.y + axisZ() * drift.z);
}
