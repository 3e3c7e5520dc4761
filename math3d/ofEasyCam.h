// ofEasyCam: the mouse-steered orbit camera. It orbits an invisible target: a left drag orbits
// (or rolls, when pressed outside the central disc), a middle or right drag, or any drag with the
// pan key held, pans (the right button dollies), two presses less than 200 ms apart reset the view,
// and a released drag coasts to a stop (a coasting dolly slows as the target comes near and stops
// short of it). It listens to the core update, mouse-press and mouse-release events from
// construction to destruction: presses and releases are taken as they come (a click shorter than a
// frame still counts), the pointer's motion once a frame from the core input state. Main thread only.
#pragma once

#include <cstdint>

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
  // Presses inside `area` (window pixels, y down) start no drag: another control lies there. An
  // empty area (the default) leaves every press to the camera.
  void setIgnoredArea(const ofRectangle& area) { ignoredArea = area; }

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
  float panSensitivity = 0.5f;
  float dollySensitivity = 0.7f;
  float rotateSensitivity = 1.0f;
  float degreesPerPixel = 0.0f;  // rotateSensitivity * 180 / shorter viewport side
  ofVector2 currentMouse;        // window pixels, y down
  ofVector2 previousMouse;
  ofVector2 mouseDelta;
  signed char panKey = 'm';      // held while pressing: any press pans
  uint32_t lastPressMillis = 0;  // application clock at the last press start
  ofQuat frameRotation;          // applied by the last applySpin
  ofRectangle lastViewport;      // given to the last beginCamera; empty before
  ofRectangle ignoredArea;       // presses here are another control's (setIgnoredArea)
};
