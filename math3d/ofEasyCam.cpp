// ofEasyCam: mouse tracking, orbit/roll, pan/dolly, inertia and reset.
#include "ofEasyCam.h"

#include <cmath>

#include "ofEvents.h"
#include "ofMathHelpers.h"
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

// The margin a framed set of points keeps from the edges of the view.
const float kFramingMargin = 1.05f;

bool finite(const ofVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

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
  const ofVector2 at(static_cast<float>(args.x), static_cast<float>(args.y));
  bool ownersArea = false;
  for (const ofRectangle& r : ignoredAreas) {
    ownersArea = ownersArea || (r.width > 0 && r.height > 0 && at.x >= r.x && at.x < r.x + r.width && at.y >= r.y &&
                                at.y < r.y + r.height);
  }
  // The wheel's steps (buttons 3 and 4) are no presses: they dolly, and start and reset nothing.
  if (args.button == 3 || args.button == 4) {
    if (lastViewport.containsPoint(at) && !ownersArea) wheelDolly(args.button == 3 ? 1 : -1);
    return;
  }
  // Other buttons are nothing; a second button during a drag changes nothing.
  if (args.button < 0 || args.button > 2 || dragActive) return;
  // Press start: only inside the viewport (edges excluded), outside the owner's areas.
  if (!lastViewport.containsPoint(at) || ownersArea) return;
  const float w = lastViewport.width, h = lastViewport.height;
  const float vx = lastViewport.x, vy = lastViewport.y;
  const uint32_t now = static_cast<uint32_t>(ofElapsedMillis());
  if (lastPressMillis != 0 && static_cast<uint32_t>(now - lastPressMillis) < kDoublePressMillis) {
    // With Ctrl or Shift, a double click orbits around the point under the pointer instead.
    if (ofMouseModifiers() & (MODIFIER_CTRL | MODIFIER_SHIFT)) {
      ofVector3 p;
      ++targetRequestCount;
      targetResult = -1;
      if (picker && picker(args.x, args.y, p) && finite(p)) {
        setTarget(p);
        targetResult = 1;
      }
    } else {
      resetView();
    }
  }
  // The pan key counts with Shift or Caps Lock too.
  const bool panKeyHeld = ofIsKeyDown(panKey) || (panKey >= 'a' && panKey <= 'z' && ofIsKeyDown(panKey - 'a' + 'A'));
  if ((middleButtonPans && args.button == 1) || panKeyHeld || args.button == 2) {
    panning = true;
    rotating = false;
  } else if (args.button == 0) {
    panning = false;
    rotating = true;
    const ofVector2 offset = at - ofVector2(vx + w * 0.5f, vy + h * 0.5f);
    const float radius = (w * 0.5f > h * 0.5f) ? h * 0.5f : w * 0.5f;
    pressInsideDisc = offset.length() < radius;
  }
  // A pan moves the point under the pointer with it: the units per pixel at that point's depth (or,
  // with nothing there, the target's), never less than near the target.
  if (panning) {
    float depth = (nodePosition() - orbitTarget.nodePosition()).dot(axisZ());
    ofVector3 p;
    if (picker && picker(args.x, args.y, p) && finite(p)) {
      const float d = (nodePosition() - p).dot(axisZ());
      if (d > 0.0f) depth = d;
    }
    const float floor = kMotionScaleFloor * rememberedDistance;
    panUnitsPerPixel = unitsPerPixel(depth > floor ? depth : floor, h);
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
      drift.x = -mouseDelta.x * panUnitsPerPixel;  // the scene follows the mouse
      drift.y = mouseDelta.y * panUnitsPerPixel;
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

ofEasyCam::Pose ofEasyCam::pose() const { return {orbitTarget.nodePosition(), nodePosition(), nodeOrientation()}; }

void ofEasyCam::stopMotion() {
  spin = {0.0f, 0.0f, 0.0f};
  drift = {0.0f, 0.0f, 0.0f};
  dollyRate = 0.0f;
  coasting = false;
  if (!dragActive) rotating = panning = false;
}

bool ofEasyCam::setPose(const Pose& p) {
  const ofQuat& q = p.orientation;
  const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!finite(p.target) || !finite(p.position) || !std::isfinite(norm) || std::fabs(norm - 1.0f) > 1e-3f) return false;
  const float d = (p.position - p.target).length();
  if (!(d > 0.0f) || !std::isfinite(d)) return false;
  orbitTarget.setNodePosition(p.target);
  orientation = ofQuat(q.x / norm, q.y / norm, q.z / norm, q.w / norm);
  rebuildTransform();
  orientationChanged();
  setNodePosition(p.position);
  distanceIsSet = true;
  stopMotion();
  return true;
}

void ofEasyCam::wheelDolly(int steps) {
  if (steps == 0) return;
  const ofVector3 offset = nodePosition() - orbitTarget.nodePosition();
  const float d = offset.length();
  if (!(d > 0.0f)) return;
  float next = d * std::pow(1.0f - kWheelStep, static_cast<float>(steps));
  const float nearest = kMinDepthShare * rememberedDistance;
  if (next < nearest) next = d < nearest ? d : nearest;  // never nearer than that (nor moved away by it)
  if (farPlane > 0.0f && next > farPlane) next = d > farPlane ? d : farPlane;
  setNodePosition(orbitTarget.nodePosition() + offset * (next / d));
  // A coasting dolly would undo the step: the wheel's step is the motion.
  stopMotion();
}

void ofEasyCam::setTarget(const ofVector3& p) {
  float depth = (nodePosition() - p).dot(axisZ());
  const float nearest = kMinDepthShare * rememberedDistance;
  if (!(depth > nearest)) depth = orbitDistance() > nearest ? orbitDistance() : rememberedDistance;
  orbitTarget.setNodePosition(p);
  setNodePosition(p + axisZ() * depth);
  stopMotion();
}

float ofEasyCam::framingDistance(const ofVector3* points, std::size_t count, const ofVector3& centre,
                                 float aspect) const {
  const float tanV = std::tan(degToRad(fieldOfView) * 0.5f);
  const float tanH = tanV * (aspect > 0.0f ? aspect : 1.0f);
  bool any = false;
  float d = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    if (!finite(points[i])) continue;
    const ofVector3 rel = points[i] - centre;
    // A point at (cx, cy) across the view and cz toward the camera fits when the camera is at least
    // cz + |cx| / tanH and cz + |cy| / tanV from the centre.
    const float cx = std::fabs(rel.dot(axisX())) / tanH, cy = std::fabs(rel.dot(axisY())) / tanV;
    const float need = rel.dot(axisZ()) + kFramingMargin * (cx > cy ? cx : cy);
    if (!any || need > d) d = need;
    any = true;
  }
  if (!any) return 0.0f;
  const float nearest = kMinDepthShare * rememberedDistance;
  return d > nearest ? d : (nearest > 0.0f ? nearest : 1.0f);
}

bool ofEasyCam::framePoints(const ofVector3* points, std::size_t count, const ofRectangle& viewport) {
  ofVector3 lo, hi;
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    const ofVector3& p = points[i];
    if (!finite(p)) continue;
    if (!any) {
      lo = hi = p;
      any = true;
      continue;
    }
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  if (!any) return false;
  const ofVector3 centre = (lo + hi) * 0.5f;
  const float aspect = viewport.height > 0 ? viewport.width / viewport.height : 1.0f;
  float d = framingDistance(points, count, centre, aspect);
  if (farPlane > 0.0f && d > farPlane * 0.9f) d = farPlane * 0.9f;  // still drawn
  orbitTarget.setNodePosition(centre);
  setNodePosition(centre + axisZ() * d);
  distanceIsSet = true;
  stopMotion();
  return true;
}

void ofEasyCam::lookFrom(const ofQuat& q) {
  float d = orbitDistance();
  if (!(d > 0.0f)) d = rememberedDistance;
  orientation = q;
  rebuildTransform();
  orientationChanged();
  setNodePosition(orbitTarget.nodePosition() + axisZ() * d);
  stopMotion();
}

float ofEasyCam::unitsPerPixel(float depth, float viewportHeight) const {
  if (!(viewportHeight > 0.0f)) return 0.0f;
  return 2.0f * depth * std::tan(degToRad(fieldOfView) * 0.5f) / viewportHeight;
}
