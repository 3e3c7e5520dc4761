// The viewer's playback keys (their keys are in the key table, ofViewerKeys): space pauses and
// resumes, ',' and '.' step one frame back and forward (pausing first), '<' '>' (and the Left and
// Right arrows) jump 10 frames back and forward (playing on as before), Home returns to the first
// frame, '[' and ']' halve and double the speed (1/8 to 8 times). On a live sensor they say once
// that they apply to recordings.
#pragma once

#include <cstdint>
#include <string>

#include "ofViewerKeys.h"

class ofxOpenNI;

class ofPlaybackKeys {
 public:
  static constexpr int kHomeKey = kViewerHomeKey;
  static constexpr double kSlowest = 0.125;
  static constexpr double kFastest = 8;
  static constexpr int kJumpFrames = 10;

  // Whether the key is one of the playback keys.
  static bool isPlaybackKey(int key);
  // Carries out a playback action; true when the picture may change (a redraw is due). Other
  // actions are left alone (false).
  bool act(ofViewerAction action, ofxOpenNI& sensor);
  // The frame a jump of delta frames from `frame` lands on, kept within 1..frames.
  static uint32_t jumpTarget(uint32_t frame, uint32_t frames, int delta);
  // The speed one press of '[' (faster false) or ']' (faster true) gives from `speed`.
  static double nextSpeed(double speed, bool faster);
  // "1/8x" ... "1x" ... "8x"; "max" for 0 (as fast as possible).
  static std::string speedText(double speed);

 private:
  bool liveNoted = false;
};
