/*
 * Carries out the camera keys on an ofEasyCam and converts between the sensor's coordinates and
 * the tilted, mirrored world that the camera moves in. Points of the cloud pass through toWorld
 * before the camera gets them, and positions shown to the user come back through toSensor. The
 * tilt is fixed at construction as a quaternion, its matrix and the inverse, and these three must
 * agree. What a key came to is returned as a sentence, failures included.
 */
#include "ofViewerCamera.h"

#include <cmath>
#include <cstdio>

#include "ofInfoLine.h"
#include "ofPointCloud.h"
#include "ofPointView.h"
#include "ofViewStore.h"
#include "ofViewerLayout.h"

namespace {

std::string mm(const ofVector3& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "x %.0f y %.0f z %.0f", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return buf;
}

}  // namespace

ofViewerCamera::ofViewerCamera(float tiltDegrees) {
  tiltTurn.makeAxisAngle(tiltDegrees, 1, 0, 0);
  tilt.makeRotation(tiltTurn);
  untilt = inverseOf(tilt);
}

// The mirroring comes first and the tilt second: with no tilt, a vertex at z 1000 lands at z
// -1000, in front of a camera looking along -z.
ofVector3 ofViewerCamera::toWorld(const ofVector3& v) const { return tilt.transformPoint(ofVector3(v.x, v.y, -v.z)); }

// Undoes toWorld in the reverse order, the tilt first and then the mirroring; a change to one must
// be made in the other.
ofVector3 ofViewerCamera::toSensor(const ofVector3& world) const {
  const ofVector3 v = untilt.transformPoint(world);
  return ofVector3(v.x, v.y, -v.z);
}

ofQuat ofViewerCamera::viewOrientation(ofViewerAction action) const {
  // Each view turns the camera within the scene, then the scene's tilt turns it all.
  ofQuat local;
  switch (action) {
    case ACTION_VIEW_FRONT: break;
    case ACTION_VIEW_TOP: local.makeAxisAngle(-90, 1, 0, 0); break;
    case ACTION_VIEW_SIDE: local.makeAxisAngle(90, 0, 1, 0); break;
    default: return ofQuat();
  }
  return local * tiltTurn;
}

ofQuat ofViewerCamera::dragPathOrientation(unsigned n) const {
  const double turn = 2.0 * 3.14159265358979323846;
  // Step 60 is a quarter of 240 and gives sin = 1, so 30 degrees; step 180 gives -30. The
  // remainder keeps the angle within one turn, so large n lose no precision. Both swings are back
  // at their start together after 4080 steps, the least common multiple of 240 and 170.
  const float yaw = static_cast<float>(30.0 * std::sin(turn * (n % 240u) / 240.0));
  const float pitch = static_cast<float>(12.0 * std::sin(turn * (n % 170u) / 170.0));
  ofQuat across, up;
  across.makeAxisAngle(yaw, 0, 1, 0);
  up.makeAxisAngle(pitch, 1, 0, 0);
  return up * across * tiltTurn;
}

std::string ofViewerCamera::act(ofViewerAction action, ofEasyCam& cam, const ofPointCloud& cloud,
                                const ofRectangle& viewport) {
  switch (action) {
    case ACTION_FRAME_CLOUD: {
      const auto& vertices = cloud.mesh().getVertices();
      scratch.resize(vertices.size());
      // The camera frames points of its own world, so the vertices are converted first; resize
      // reuses the storage of earlier presses where it is large enough.
      for (std::size_t i = 0; i < vertices.size(); ++i) scratch[i] = toWorld(vertices[i]);
      if (!cam.framePoints(scratch.data(), scratch.size(), viewport)) return "no points to frame";
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(cam.orbitDistance()));
      return "cloud framed: orbiting " + mm(toSensor(cam.target().nodePosition())) + " from " + buf + " mm";
    }
    case ACTION_VIEW_FRONT: cam.lookFrom(viewOrientation(action)); return "front view";
    case ACTION_VIEW_TOP: cam.lookFrom(viewOrientation(action)); return "top view";
    case ACTION_VIEW_SIDE: cam.lookFrom(viewOrientation(action)); return "side view";
    case ACTION_SAVE_VIEW: {
      std::string why;
      const std::string path = ofViewStore::viewFile(&why);
      if (path.empty() || !ofViewStore::save(path, cam.pose(), &why)) return "the view was not saved: " + why;
      return "view saved to " + path;
    }
    case ACTION_RESTORE_VIEW: {
      std::string why;
      const std::string path = ofViewStore::viewFile(&why);
      if (path.empty()) return "no saved view: " + why;
      ofEasyCam::Pose pose;
      switch (ofViewStore::load(path, &pose, &why)) {
        case ofViewStore::MISSING: return "no saved view yet (k saves one)";
        case ofViewStore::REFUSED: return "the saved view " + path + " is refused: " + why;
        case ofViewStore::LOADED: break;
      }
      // The file's checks do not settle it: the camera may still turn down a pose that was read
      // well.
      if (!cam.setPose(pose)) return "the saved view " + path + " is refused: not a view the camera can take";
      return "view restored from " + path;
    }
    default: return "";
  }
}

bool ofViewerCamera::pick(int x, int y, const ofPointCloud& cloud, const ofPointView& view, int windowHeight,
                          ofVector3& world) const {
  // The transform and viewport are those the cloud was drawn with, so the pointer is matched to
  // what is on screen. The point found is in the sensor's coordinates and still has to go through
  // toWorld; world is left untouched when there is none.
  const ofPointerReading r = ofPickCloudPoint(x, y, cloud, view.pointTransform().data(), view.viewport, windowHeight,
                                              ofViewerLayout::kPickRadius);
  if (!r.valid) return false;
  world = toWorld(r.world);
  return true;
}

std::string ofViewerCamera::targetNews(const ofEasyCam& cam) {
  // The camera's running count of requests is compared with the one last seen. Several clicks
  // between two calls thus give one sentence, about the latest.
  if (cam.targetRequests() == targetRequestsSeen) return "";
  targetRequestsSeen = cam.targetRequests();
  if (cam.lastTargetResult() > 0) return "orbiting the point at " + mm(toSensor(cam.target().nodePosition()));
  return "no point of the cloud under the pointer: the orbit target stays";
}
