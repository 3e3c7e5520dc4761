/*
 * Maps playback actions to calls on the sensor, with the arithmetic for jumps and speeds in static
 * functions that touch no state. act first turns away other actions and live sensors, then carries
 * out the action and returns true when a redraw may be due. The only state kept is whether the
 * live-sensor notice has been given.
 */
#include "ofPlaybackKeys.h"

#include <algorithm>
#include <cmath>

#include "ofUserResults.h"
#include "ofxOpenNI.h"

bool ofPlaybackKeys::isPlaybackKey(int key) { return ofIsPlaybackAction(ofViewerKeyAction(key)); }

uint32_t ofPlaybackKeys::jumpTarget(uint32_t frame, uint32_t frames, int delta) {
  // Without frames the clamp below would have its upper bound under its lower one, which is
  // undefined.
  if (frames == 0) return 1;
  // Signed 64-bit arithmetic lets a jump pass below zero before it is clamped: frame 5 with delta
  // -10 gives -5, then 1.
  const int64_t to = static_cast<int64_t>(frame == 0 ? 1 : frame) + delta;
  return static_cast<uint32_t>(std::clamp<int64_t>(to, 1, frames));
}

double ofPlaybackKeys::nextSpeed(double speed, bool faster) {
  if (!(speed > 0)) speed = 1;  // "as fast as possible" steps from real time
  return std::clamp(faster ? speed * 2 : speed / 2, kSlowest, kFastest);
}

// Rounds to a whole number or a whole fraction: 0.125 gives 1 / 0.125 = 8, so "1/8x".
std::string ofPlaybackKeys::speedText(double speed) {
  if (!(speed > 0)) return "max";
  if (speed >= 1) return std::to_string(static_cast<int>(std::lround(speed))) + "x";
  return "1/" + std::to_string(static_cast<int>(std::lround(1 / speed))) + "x";
}

bool ofPlaybackKeys::act(ofViewerAction action, ofxOpenNI& sensor) {
  if (!ofIsPlaybackAction(action)) return false;
  if (!sensor.isPlaying()) {
    if (!liveNoted)
      ofTellUser(LOG_NOTICE, "the playback keys (" + ofViewerPlaybackKeyLabels() + ") apply to recordings only");
    // Never reset, so the notice comes once in this object's lifetime.
    liveNoted = true;
    return false;
  }
  switch (action) {
    case ACTION_PAUSE:
      sensor.setPlaybackPaused(!sensor.isPlaybackPaused());
      ofTellUser(LOG_NOTICE, sensor.isPlaybackPaused() ? "paused" : "playing");
      return true;
    case ACTION_STEP_BACK:
    case ACTION_STEP_FORWARD:
      sensor.setPlaybackPaused(true);
      sensor.stepPlayback(action == ACTION_STEP_FORWARD ? 1 : -1);
      return true;
    case ACTION_JUMP_BACK:
    case ACTION_JUMP_FORWARD: {
      const uint32_t to = jumpTarget(sensor.getPlaybackFrame(), sensor.getPlaybackFrameCount(),
                                     action == ACTION_JUMP_FORWARD ? kJumpFrames : -kJumpFrames);
      sensor.seekPlaybackToFrame(to);
      ofTellUser(LOG_NOTICE,
                 "to frame " + std::to_string(to) + " of " + std::to_string(sensor.getPlaybackFrameCount()));
      return true;
    }
    case ACTION_FIRST_FRAME: sensor.seekPlaybackToFrame(1); return true;
    case ACTION_SLOWER:
    case ACTION_FASTER: {
      const double speed = nextSpeed(sensor.getPlaybackSpeed(), action == ACTION_FASTER);
      // Announced only when the sensor accepts the speed; at the limits nextSpeed returns the same
      // value again, so 8 stays 8.
      if (sensor.setPlaybackSpeed(speed)) ofTellUser(LOG_NOTICE, "playback speed " + speedText(speed));
      return true;
    }
    default: return false;
  }
}
