/*
 * Switches viewer economies off from a comma-separated list of names. It clears flags on a copy
 * and stores that copy only after the last name is known, so a wrong name halfway through changes
 * nothing.
 */
#include "ofViewerLevers.h"

#include <sstream>

const char* ofViewerLeverNames() { return "on-demand, sprites, splat, new-frames, thumbnail-buffer, cap, unread"; }

bool ofViewerLeversOff(const std::string& names, ofViewerLevers* levers, std::string* unknown) {
  ofViewerLevers l = *levers;
  std::istringstream in(names);
  std::string name;
  while (std::getline(in, name, ',')) {
    // A doubled or leading comma gives an empty item: "cap,,unread" still clears two flags.
    if (name.empty()) continue;
    if (name == "on-demand") {
      l.drawOnDemand = false;
    } else if (name == "sprites") {
      l.pointSprites = false;
    } else if (name == "splat") {
      l.cpuSplat = false;
    } else if (name == "new-frames") {
      l.copyNewFramesOnly = false;
    } else if (name == "thumbnail-buffer") {
      l.reuseThumbnailBuffer = false;
    } else if (name == "cap") {
      l.frameCap = false;
    } else if (name == "unread") {
      l.movingUnread = false;
    } else {
      *unknown = name;
      return false;
    }
  }
  *levers = l;
  return true;
}
