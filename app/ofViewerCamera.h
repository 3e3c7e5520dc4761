// The viewer's camera keys and what they need of the scene: 'z' frames the cloud, '1' '2' '3' look
// at the orbit target from the front, the top and the side, 'k' saves the view to the user's config
// folder and 'u' brings it back; the point of the cloud under the pointer for the camera's picker.
// The cloud is drawn mirrored along z and turned by the scene's tilt about x: the camera's world is
// that turned scene. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "ofEasyCam.h"
#include "ofRectangle.h"
#include "ofVector3.h"
#include "ofViewerKeys.h"

class ofPointCloud;
struct ofPointView;

class ofViewerCamera {
 public:
  explicit ofViewerCamera(float tiltDegrees);

  // Where a vertex of the cloud is in the camera's world.
  ofVector3 toWorld(const ofVector3& vertex) const;
  // And back: the sensor's millimetres of a point of the camera's world.
  ofVector3 toSensor(const ofVector3& world) const;
  // The orientation the camera takes for '1' (front: along the sensor's view), '2' (top: looking
  // down, the far side up) and '3' (side: from the right of the sensor); identity for other actions.
  ofQuat viewOrientation(ofViewerAction action) const;
  // Step n of the fixed path --dev-drag moves the camera along (one step a frame): the front view
  // swung to and fro about the vertical (30 degrees either way, every 240 steps) and up and down
  // (12 degrees, every 170), as a left drag would turn it.
  ofQuat dragPathOrientation(unsigned n) const;

  // Carries out a camera key; the sentence saying what came of it (for the log and the window).
  // The view is saved in the config folder's file (ofViewStore::viewFile).
  std::string act(ofViewerAction action, ofEasyCam& cam, const ofPointCloud& cloud, const ofRectangle& viewport);

  // The cloud's point drawn nearest to window pixel (x, y) (within the pick radius) in the view it
  // was drawn in, in the camera's world; false for none.
  bool pick(int x, int y, const ofPointCloud& cloud, const ofPointView& view, int windowHeight, ofVector3& world) const;
  // What the camera's last double click with Ctrl or Shift came to, once per click; empty when
  // there was none since the last call.
  std::string targetNews(const ofEasyCam& cam);

 private:
  ofMat44 tilt, untilt;
  ofQuat tiltTurn;
  std::vector<ofVector3> scratch;  // the cloud in the camera's world, kept between presses
  unsigned targetRequestsSeen = 0;
};
