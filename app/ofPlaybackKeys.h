// The viewer's playback keys: space pauses and resumes, ',' and '.' step one frame back and
// forward (pausing first), Home returns to the first frame, '[' and ']' halve and double the speed
// (1/8 to 8 times). On a live sensor they say once that they apply to recordings.
#pragma once

#include <string>

class ofxOpenNI;

class ofPlaybackKeys {
 public:
  static constexpr int kHomeKey = 0x100 | 106;  // GLUT's Home as the runtime delivers special keys
  static constexpr double kSlowest = 0.125;
  static constexpr double kFastest = 8;

  // Whether the key is one of the playback keys.
  static bool isPlaybackKey(int key);
  // Acts on a playback key; true when the picture may change (a redraw is due). Keys that are not
  // playback keys are left alone (false).
  bool keyPressed(int key, ofxOpenNI& sensor);
  // The speed one press of '[' (faster false) or ']' (faster true) gives from `speed`.
  static double nextSpeed(double speed, bool faster);
  // "1/8x" ... "1x" ... "8x"; "max" for 0 (as fast as possible).
  static std::string speedText(double speed);

 private:
  bool liveNoted = false;
};
