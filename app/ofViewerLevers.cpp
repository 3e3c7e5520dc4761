#include "ofViewerLevers.h"

#include <cstdlib>
#include <sstream>

ofViewerLevers ofViewerLeversOff(const std::string& names) {
  ofViewerLevers levers;
  std::istringstream in(names);
  std::string name;
  while (std::getline(in, name, ',')) {
    if (name == "on-demand") levers.drawOnDemand = false;
    if (name == "sprites") levers.pointSprites = false;
    if (name == "splat") levers.cpuSplat = false;
    if (name == "new-frames") levers.copyNewFramesOnly = false;
    if (name == "thumbnail-buffer") levers.reuseThumbnailBuffer = false;
    if (name == "cap") levers.frameCap = false;
  }
  return levers;
}

ofViewerLevers ofViewerLeversFromEnvironment() {
  const char* off = std::getenv("DV_VIEWER_OFF");
  return ofViewerLeversOff(off != nullptr ? off : "");
}
