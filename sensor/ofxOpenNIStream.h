// The sensor's streams as the code above the sensor layer names them (no OpenNI needed), and the
// output mode a stream is asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ofxOpenNIStream {
  Depth,  // depth in millimetres
  Image,  // the colour picture
  Infra,  // the infrared picture
  None,   // no stream (a recorded moment with depth alone has no picture)
};

// A map stream's output mode: picture size and frames per second. An fps of 0 asks for the first
// mode of that size the device lists.
struct ofxOpenNIMode {
  uint32_t width = 640;
  uint32_t height = 480;
  uint32_t fps = 30;
  bool operator==(const ofxOpenNIMode& o) const { return width == o.width && height == o.height && fps == o.fps; }
  bool operator!=(const ofxOpenNIMode& o) const { return !(*this == o); }
};

// "640x480@30" ("640x480" with fps 0).
std::string ofModeText(const ofxOpenNIMode& mode);
// The modes as a list: "640x480@30, 320x240@30"; "none" when empty.
std::string ofModesText(const std::vector<ofxOpenNIMode>& modes);
// The mode of modes that request stands for (the same size and rate; with fps 0 the first of that
// size); false when there is none.
bool ofMatchMode(const ofxOpenNIMode& request, const std::vector<ofxOpenNIMode>& modes, ofxOpenNIMode* chosen);
// The stream's place in per-stream arrays: depth 0, colour 1, infrared 2; -1 for none.
inline int ofStreamIndex(ofxOpenNIStream stream) {
  return stream == ofxOpenNIStream::Depth   ? 0
         : stream == ofxOpenNIStream::Image ? 1
         : stream == ofxOpenNIStream::Infra ? 2
                                            : -1;
}
// The stream's name in the user's words: "depth", "colour", "infrared".
const char* ofStreamWord(ofxOpenNIStream stream);
