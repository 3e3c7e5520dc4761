// The viewer's economies, each of which can be switched off for the benchmark that measures what it
// saves (bench/compare_niviewer.sh) and for the tests that run the other drawing path: the
// developer option --dev-off names the ones to switch off, separated by commas. Without it: all on.
#pragma once

#include <string>

struct ofViewerLevers {
  bool drawOnDemand = true;          // "on-demand": draw only when the picture may have changed
  bool pointSprites = true;          // "sprites": round point sprites instead of GL's point smoothing
  bool cpuSplat = true;              // "splat": on software GL, points stamped on the CPU over a kept background
  bool copyNewFramesOnly = true;     // "new-frames": copy the sensor's pictures only when they are new
  bool reuseThumbnailBuffer = true;  // "thumbnail-buffer": no new depth-channel buffer per frame
  bool frameCap = true;              // "cap": at most 60 frames a second where vsync is missing
  bool movingUnread = true;          // "unread": a moving view's background drawn, never read back
  // --dev-points: where the cloud is made. Auto: on the GPU from each depth frame where GL is a
  // GPU's, on the CPU where it is software (cheaper there: its points are stamped).
  enum Points { POINTS_AUTO, POINTS_CPU, POINTS_GPU };
  Points points = POINTS_AUTO;
};

// The lever names --dev-off takes, comma-separated, for the usage text.
const char* ofViewerLeverNames();
// Switches off the levers named in a comma-separated list (empty items are skipped). False at the
// first name that is no lever, with that name in *unknown; *levers is then unchanged.
bool ofViewerLeversOff(const std::string& names, ofViewerLevers* levers, std::string* unknown);
