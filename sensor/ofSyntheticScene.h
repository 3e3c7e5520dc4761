// The synthetic scene the recording maker writes: a wall 3 m away, a floor rising towards the
// sensor, a red box sliding across the wall, and a strip without depth along the left edge.
// Every value is a pure function of (frame, x, y), so tests predict pixels exactly. Frames count
// from 1; the frame number is stamped into row 0 of every stream, so a reader can tell which frame
// a buffer holds and that it is all of one frame (and into the last row, so a buffer mixing two
// frames shows two stamps). The stamps stay out of the point cloud a viewer draws: the colour and
// infrared stamps lie in the first 8 pixels, where there is no depth, and the depth stamp adds a
// few millimetres to the wall and the floor in the last 8 pixels (5 bits of the frame number in
// each pair of columns, so a picture of half the width still holds all of it).
#pragma once

#include <cstdint>

namespace ofSyntheticScene {

constexpr int kWidth = 640;                            // pixels
constexpr int kHeight = 480;                           // pixels
constexpr int kFps = 30;                               // frames per second
constexpr int kMaxDepth = 10000;                       // device max depth, mm
constexpr double kHorizontalFov = 1.0144686707507438;  // radians
constexpr double kVerticalFov = 0.78980943449644714;   // radians

constexpr int kShadowColumns = 8;      // columns 0..7 have no depth reading (0)
constexpr uint16_t kWallDepth = 3000;  // mm
constexpr int kFloorTop = 360;         // rows from here down are floor
constexpr uint16_t kBoxDepth = 1500;   // mm
constexpr int kBoxSize = 120;          // pixels, square
constexpr int kBoxTop = 180;           // first row of the box
constexpr int kStampColumns = 8;       // rows 0 and 479: the first 8 (pictures) and the last 8 (depth)
constexpr int kStampDigitBits = 5;     // frame bits a pair of depth-stamp columns carries
constexpr int kStampDigits = kStampColumns / 2;

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Left column of the box in a frame: moves 16 pixels a frame, wraps after 28 frames.
inline int boxLeft(int frame) { return 40 + ((frame - 1) % 28) * 16; }

inline bool isStampRow(int y) { return y == 0 || y == kHeight - 1; }
// The colour and infrared stamp: in the shadow strip, where no pixel has depth.
inline bool isPictureStamp(int x, int y) { return isStampRow(y) && x < kStampColumns; }
// The depth stamp: a few millimetres added to the scene's depth.
inline bool isDepthStamp(int x, int y) { return isStampRow(y) && x >= kWidth - kStampColumns; }
inline bool isShadow(int x, int /*y*/) { return x < kShadowColumns; }
inline bool isBox(int frame, int x, int y) {
  const int left = boxLeft(frame);
  return y >= kBoxTop && y < kBoxTop + kBoxSize && x >= left && x < left + kBoxSize;
}
inline bool isFloor(int x, int y) { return y >= kFloorTop && !isShadow(x, y); }

// Depth in millimetres without the stamp; 0 = no reading.
inline uint16_t sceneDepthAt(int frame, int x, int y) {
  if (isShadow(x, y)) return 0;
  if (isBox(frame, x, y)) return kBoxDepth;
  if (isFloor(x, y)) return static_cast<uint16_t>(kWallDepth - (y - kFloorTop) * 10);
  return kWallDepth;
}

// The digit (0..31) of the frame number depth-stamp column x carries: columns 632 and 633 the
// lowest 5 bits, 634 and 635 the next, and so on (frames up to 2^20 - 1).
inline int stampDigit(int frame, int x) {
  const int pair = (x - (kWidth - kStampColumns)) / 2;
  return (frame >> (kStampDigitBits * pair)) & ((1 << kStampDigitBits) - 1);
}

// Depth in millimetres; 0 = no reading.
inline uint16_t depthAt(int frame, int x, int y) {
  const uint16_t d = sceneDepthAt(frame, x, y);
  return isDepthStamp(x, y) ? static_cast<uint16_t>(d + stampDigit(frame, x)) : d;
}

// The frame number the depth stamp of row y (0 or 479) holds, or -1 when a digit is out of range.
// depthOf(column) gives the depth the picture holds at that scene column of the row; only the even
// stamp columns are read.
template <class DepthOf>
int frameOfDepthStamp(int y, DepthOf depthOf) {
  int frame = 0;
  for (int k = 0; k < kStampDigits; ++k) {
    const int x = kWidth - kStampColumns + 2 * k;
    // The scene's depth at the stamp rows does not change from frame to frame (the box never gets there).
    const int digit = static_cast<int>(depthOf(x)) - static_cast<int>(sceneDepthAt(1, x, y));
    if (digit < 0 || digit >= (1 << kStampDigitBits)) return -1;
    frame |= digit << (kStampDigitBits * k);
  }
  return frame;
}

// Colour registered to the depth pixel at the same coordinates.
inline Rgb colorAt(int frame, int x, int y) {
  if (isPictureStamp(x, y)) return {static_cast<uint8_t>(frame & 255), static_cast<uint8_t>((frame >> 8) & 255), 77};
  if (isShadow(x, y)) return {0, 0, 0};
  if (isBox(frame, x, y)) return {220, 40, 40};
  if (isFloor(x, y)) {
    const uint8_t v = ((x / 40 + y / 40) % 2) ? 160 : 80;
    return {v, v, v};
  }
  return {static_cast<uint8_t>(x * 255 / 639), static_cast<uint8_t>(y * 255 / 479), 96};
}

// Infrared sample, 10 significant bits and a little more, so both 1023 and 1024 occur.
inline uint16_t infraAt(int frame, int x, int y) {
  if (isPictureStamp(x, y)) return static_cast<uint16_t>(frame);
  return static_cast<uint16_t>((4 * x + y + 8 * frame) % 2048);
}

}  // namespace ofSyntheticScene
