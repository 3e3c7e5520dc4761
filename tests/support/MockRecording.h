// Recordings of hand-picked streams, written through OpenNI's own mock nodes and recorder: frames
// cropped to a window of the 640 x 480 output mode, and colour in a pixel format other than RGB24.
// Every stream holds, at full-frame pixel (x, y) of frame f, the values of the functions below; a
// cropped frame holds those of its window only.
#pragma once

#include <XnTypes.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mockrec {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kMaxDepth = 10000;  // mm, recorded as the device's max depth

struct Stream {
  XnProductionNodeType type = XN_NODE_TYPE_DEPTH;  // depth, image or IR
  // The window the frames are cropped to; a width of 0 records full frames without cropping.
  int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
  // Image streams only: RGB24, GRAYSCALE_8_BIT (one byte a pixel, the colour's red), or YUV422
  // (UYVY: Y the colour's red, U its green at even pixels, V its blue at odd ones).
  XnPixelFormat format = XN_PIXEL_FORMAT_RGB24;
  // The frames of the recording this stream has: first..last (a last of 0 is the recording's last).
  int first = 1, last = 0;
  // Added to every timestamp of the stream (us): streams whose times are apart.
  uint64_t stampOffsetUs = 0;
  // Image streams only: OpenNI's JPEG codec instead of uncompressed frames.
  bool jpeg = false;
  // The node joins the recording at its first frame (as a stream turned on while recording), not
  // at the start.
  bool joinLate = false;
  // Index (into the streams written) of a stream this one is frame-synced with; -1 none.
  int syncWith = -1;
};

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

uint16_t depthAt(int frame, int x, int y);  // mm, never 0
Rgb colorAt(int frame, int x, int y);
uint16_t infraAt(int frame, int x, int y);  // a multiple of 4 below 1024: sample / 4 is its grey

// Writes frames 1..frames of the streams to path (uncompressed). False with OpenNI's reason in
// *error when a step is refused.
bool write(const std::string& path, const std::vector<Stream>& streams, int frames, std::string* error);

// The frame a played-back buffer of these streams holds, from its first pixel: depth from the raw
// depth, colour from an RGB picture (modulo 16), infrared from its grey picture (modulo 256); -1
// when there is no pixel.
int frameOfDepth(const uint16_t* raw);
int frameOfColor(const uint8_t* rgb);
int frameOfInfraGrey(const uint8_t* grey);

// "depth", "image", "image-gray", "image-yuv422" or "ir", optionally followed by "@X,Y,WxH" (the crop window), then
// optionally by ":FIRST-LAST" (the frames it has; LAST may be left out) and "+SECONDS" (added to its
// stamps), as a Stream; false when the text is none of these.
bool parseStream(const std::string& text, Stream* out);

}  // namespace mockrec
