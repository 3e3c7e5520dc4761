// ofEasyCam: the mouse-steered orbit camera. It orbits an invisible target: a left drag orbits
// (or rolls, when pressed outside the central disc), a middle or right drag, or any drag with the
// pan key held, pans (the right button dollies), two presses less than 200 ms apart reset the view,
// and a released drag coasts to a stop (a coasting dolly slows as the target comes near and stops
// short of it). It listens to the core update, mouse-press and mouse-release events from
// construction to destruction: presses and releases are taken as they come (a click shorter than a
// frame still counts), the pointer's motion once a frame from the core input state. The wheel's
// steps dolly toward the target; a double click with Ctrl or Shift makes the point under the
// pointer (found by the owner's picker) the target. A pan moves the picture with the pointer: the
// point under it at the press stays under it. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "ofCamera.h"
#include "ofEvents.h"
#include "ofNode.h"
#include "ofQuat.h"
#include "ofRectangle.h"
#include "ofVector2.h"
#include "ofVector3.h"

class ofEasyCam : public ofCamera {
 public:
  ofEasyCam();
  ~ofEasyCam() override;
  ofEasyCam(const ofEasyCam&) = delete;  // the update listener is bound to this object
  ofEasyCam& operator=(const ofEasyCam&) = delete;

  // Remembers the viewport for mouse tracking, then takes over the view.
  void beginCamera(ofRectangle viewport) override;

  // Places the camera d units from the target along its own z axis and remembers d for resets;
  // NaN, infinity or d <= 0 does nothing.
  void setOrbitDistance(float d);
  // As setOrbitDistance, remembering d only when asked.
  void placeAtDistance(float d, bool remember);
  // Distance from the camera to its target (world units).
  float orbitDistance() const;
  // Target back at the origin, camera at (0, 0, remembered distance) looking along -z, motion zeroed.
  void resetView();

  // The per-frame listener of the core update event.
  void onFrameUpdate(ofEventArgs& args);
  // Listeners of the core mouse events: a press inside the viewport starts a drag (two press
  // starts less than 200 ms apart reset the view first); releasing the last held button ends it.
  void onMousePressed(ofMouseEventArgs& args);
  void onMouseReleased(ofMouseEventArgs& args);
  // Presses inside `area` (window pixels, y down; left and top edges inside, right and bottom
  // outside) are the owner's: they start no drag and the wheel does not dolly there, because
  // another control lies there. The owner has kIgnoredAreas of them, one per control (slot); an
  // empty area (the default) leaves every press to the camera.
  static constexpr int kIgnoredAreas = 2;
  void setIgnoredArea(const ofRectangle& area, int slot = 0) {
    if (slot >= 0 && slot < kIgnoredAreas) ignoredAreas[slot] = area;
  }

  // Where the camera is: the target, the camera's position and its orientation (world units).
  struct Pose {
    ofVector3 target;
    ofVector3 position;
    ofQuat orientation;
  };
  Pose pose() const;
  // Takes a pose; any motion stops. A pose with the camera on the target or with a non-finite value
  // is refused (false).
  bool setPose(const Pose& p);

  // Share of the distance to the target one wheel step moves the camera.
  static constexpr float kWheelStep = 0.1f;
  // Dollies toward the target by `steps` wheel steps (negative: away), keeping the direction:
  // each step toward multiplies the distance by 1 - kWheelStep, each step away divides it. Never
  // nearer than a hundredth of the remembered distance, nor beyond the far plane.
  void wheelDolly(int steps);

  // Makes p the target: the camera moves across its view (orientation kept) so that p lies on its
  // view axis, at the depth it had (or at the current distance when p is behind the camera).
  void setTarget(const ofVector3& p);

  // The distance from `centre` along the view axis at which every point fits in a viewport of that
  // aspect (width / height) with this camera's field of view and orientation, with a margin of
  // 5 %; 0 for no points.
  float framingDistance(const ofVector3* points, std::size_t count, const ofVector3& centre, float aspect) const;
  // Frames the points (world units): the target at the centre of their bounds, the camera at the
  // framing distance along its own view axis (orientation kept). False, and nothing changes, with
  // no finite point.
  bool framePoints(const ofVector3* points, std::size_t count, const ofRectangle& viewport);

  // Turns the camera to look at the target with that orientation (world axes), at the distance it
  // has; motion stops.
  void lookFrom(const ofQuat& orientation);

  // World units one pixel covers at that depth in front of the camera, in a viewport that high.
  float unitsPerPixel(float depth, float viewportHeight) const;

  // The owner's picker: the point (world units) drawn under window pixel (x, y), false for none.
  using Picker = std::function<bool(int x, int y, ofVector3& point)>;
  void setPicker(Picker p) { picker = std::move(p); }
  // What the last modified double click came to: 0 none yet, 1 a new target, -1 no point there.
  // Each modified double click adds one to targetRequests().
  int lastTargetResult() const { return targetResult; }
  unsigned targetRequests() const { return targetRequestCount; }

  // Read-only state, for the owner and tests.
  const ofNode& target() const { return orbitTarget; }
  const ofVector3& currentSpin() const { return spin; }    // degrees about the camera's x, y, z
  const ofVector3& currentDrift() const { return drift; }  // units along the camera's x, y, z
  bool isCoasting() const { return coasting; }
  bool isPanning() const { return panning; }
  bool isRotating() const { return rotating; }
  bool isDragging() const { return dragActive; }
  bool isListening() const { return listening; }
  float getRememberedDistance() const { return rememberedDistance; }
  float getDegreesPerPixel() const { return degreesPerPixel; }
  const ofRectangle& getLastViewport() const { return lastViewport; }

 protected:
  // Reads the mouse: tracks a drag, turning mouse motion into spin or drift.
  void trackMouse();
  // Orbits the camera around the target by this frame's spin (damped while coasting).
  void applySpin();
  // Moves the camera by this frame's drift (damped while coasting); a dolly stops short of the
  // target.
  void applyDrift();
  // Length that pan and dolly steps scale with: the distance to the target, at least a tenth of
  // the remembered distance.
  float motionScale() const;
  // The dolly step along the camera's z axis, shortened so the camera stays a hundredth of the
  // remembered distance in front of the target (measured along its view axis).
  float limitDolly(float step) const;
  // Ends any coasting and zeroes this frame's motion (a held drag goes on).
  void stopMotion();

  ofNode orbitTarget;  // only its position is used
  bool middleButtonPans = true;
  bool coasting = false;            // released; the last motion is decaying
  bool panning = false;             // the current or coasting motion is a pan/dolly
  bool rotating = false;            // the current or coasting motion is an orbit/roll
  bool dragActive = false;          // a press that started inside the viewport is held
  bool pressInsideDisc = true;      // orbit (inside the central disc) rather than roll
  bool listening = false;           // subscribed to the update event
  bool distanceIsSet = false;       // stops automatic placement
  bool autoDistance = true;         // place automatically while no distance is set
  float rememberedDistance = 0.0f;  // restored by resetView
  float inertiaFactor = 0.9f;       // per-frame damping after release
  ofVector3 spin;                   // degrees this frame about the camera's x, y, z axes
  ofVector3 drift;                  // units this frame along the camera's x, y, z axes
  float dollyRate = 0.0f;           // this frame's dolly as a share of motionScale()
  float dollySensitivity = 0.7f;
  float rotateSensitivity = 1.0f;
  float degreesPerPixel = 0.0f;  // rotateSensitivity * 180 / shorter viewport side
  ofVector2 currentMouse;        // window pixels, y down
  ofVector2 previousMouse;
  ofVector2 mouseDelta;
  signed char panKey = 'm';       // held while pressing: any press pans
  uint32_t lastPressMillis = 0;   // application clock at the last press start
  ofQuat frameRotation;           // applied by the last applySpin
  ofRectangle lastViewport;       // given to the last beginCamera; empty before
  float panUnitsPerPixel = 0.0f;  // this pan's world units per pixel, fixed at its press
  Picker picker;
  ofRectangle ignoredAreas[kIgnoredAreas];  // presses here are other controls' (setIgnoredArea)
  int targetResult = 0;
  unsigned targetRequestCount = 0;
};
