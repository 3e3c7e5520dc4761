#include "ofPlaybackKeys.h"

#include <algorithm>
#include <cmath>

#include "ofLog.h"
#include "ofxOpenNI.h"

namespace {
const char* const kLog = "depthviewer";
}

bool ofPlaybackKeys::isPlaybackKey(int key) {
  return key == ' ' || key == ',' || key == '.' || key == '[' || key == ']' || key == kHomeKey;
}

double ofPlaybackKeys::nextSpeed(double speed, bool faster) {
  if (!(speed > 0)) speed = 1;  // "as fast as possible" steps from real time
  return std::clamp(faster ? speed * 2 : speed / 2, kSlowest, kFastest);
}

std::string ofPlaybackKeys::speedText(double speed) {
  if (!(speed > 0)) return "max";
  if (speed >= 1) return std::to_string(static_cast<int>(std::lround(speed))) + "x";
  return "1/" + std::to_string(static_cast<int>(std::lround(1 / speed))) + "x";
}

bool ofPlaybackKeys::keyPressed(int key, ofxOpenNI& sensor) {
  if (!isPlaybackKey(key)) return false;
  if (!sensor.isPlaying()) {
    if (!liveNoted) ofLogNotice(kLog) << "the playback keys (space , . Home [ ]) apply to recordings only";
    liveNoted = true;
    return false;
  }
  switch (key) {
    case ' ':
      sensor.setPlaybackPaused(!sensor.isPlaybackPaused());
      ofLogNotice(kLog) << (sensor.isPlaybackPaused() ? "paused" : "playing");
      return true;
    case ',':
    case '.':
      sensor.setPlaybackPaused(true);
      sensor.stepPlayback(key == '.' ? 1 : -1);
      return true;
    case kHomeKey: sensor.seekPlaybackToFrame(1); return true;
    case '[':
    case ']': {
      const double speed = nextSpeed(sensor.getPlaybackSpeed(), key == ']');
      if (sensor.setPlaybackSpeed(speed)) ofLogNotice(kLog) << "playback speed " << speedText(speed);
      return true;
    }
    default: return false;
  }
}
