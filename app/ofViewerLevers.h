// The viewer's economies, each of which can be switched off for the benchmark that measures what it
// saves (bench/compare_niviewer.sh): DV_VIEWER_OFF holds the names of the ones to switch off,
// separated by commas. Unset or empty: all on.
#pragma once

#include <string>

struct ofViewerLevers {
  bool drawOnDemand = true;          // "on-demand": draw only when the picture may have changed
  bool pointSprites = true;          // "sprites": round point sprites instead of GL's point smoothing
  bool cpuSplat = true;              // "splat": on software GL, points stamped on the CPU over a kept background
  bool copyNewFramesOnly = true;     // "new-frames": copy the sensor's pictures only when they are new
  bool reuseThumbnailBuffer = true;  // "thumbnail-buffer": no new depth-channel buffer per frame
  bool frameCap = true;              // "cap": at most 60 frames a second where vsync is missing
};

// Levers named in a comma-separated list are off; unknown names are ignored.
ofViewerLevers ofViewerLeversOff(const std::string& names);
// ofViewerLeversOff(DV_VIEWER_OFF), all on when the variable is unset.
ofViewerLevers ofViewerLeversFromEnvironment();
