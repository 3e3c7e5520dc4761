// Output modes as text, and a requested mode matched against what a device lists.
#include "ofxOpenNIStream.h"

// Writes modes out as text and picks the first listed mode that fits a request. A frame rate of 0
// means unspecified: the text leaves it out, and a request with it accepts any rate.
std::string ofModeText(const ofxOpenNIMode& mode) {
  std::string text = std::to_string(mode.width) + "x" + std::to_string(mode.height);
  if (mode.fps != 0) text += "@" + std::to_string(mode.fps);
  return text;
}

std::string ofModesText(const std::vector<ofxOpenNIMode>& modes) {
  if (modes.empty()) return "none";
  std::string text;
  for (const ofxOpenNIMode& m : modes) {
    if (!text.empty()) text += ", ";
    text += ofModeText(m);
  }
  return text;
}

bool ofMatchMode(const ofxOpenNIMode& request, const std::vector<ofxOpenNIMode>& modes, ofxOpenNIMode* chosen) {
  for (const ofxOpenNIMode& m : modes) {
    // List order decides: a request for 640x480 at 0 takes the first 640x480 entry. Without a
    // match, chosen stays untouched.
    if (m.width == request.width && m.height == request.height && (request.fps == 0 || m.fps == request.fps)) {
      *chosen = m;
      return true;
    }
  }
  return false;
}

const char* ofStreamWord(ofxOpenNIStream stream) {
  switch (stream) {
    case ofxOpenNIStream::Depth: return "depth";
    case ofxOpenNIStream::Image: return "colour";
    case ofxOpenNIStream::Infra: return "infrared";
    case ofxOpenNIStream::None: break;
  }
  return "no";
}
