// The synthetic scene the recording maker writes: a wall 3 m away, a floor rising towards the
// sensor, a red box sliding across the wall, and a strip without depth along the left edge.
// Every value is a pure function of (frame, x, y), so tests predict pixels exactly. Frames count
// from 1; the frame number is stamped into the last 8 pixels of row 0 of every stream, so a reader
// can tell which frame a buffer holds and that it is all of one frame (and into the last 8 pixels of
// the last row, so a buffer mixing two frames shows two stamps).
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
constexpr int kStampColumns = 8;       // rows 0 and 479: the last 8 columns carry the frame stamp

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Left column of the box in a frame: moves 16 pixels a frame, wraps after 28 frames.
inline int boxLeft(int frame) { return 40 + ((frame - 1) % 28) * 16; }

inline bool isStamp(int x, int y) { return (y == 0 || y == kHeight - 1) && x >= kWidth - kStampColumns; }
inline bool isShadow(int x, int y) { return x < kShadowColumns && !isStamp(x, y); }
inline bool isBox(int frame, int x, int y) {
  const int left = boxLeft(frame);
  return y >= kBoxTop && y < kBoxTop + kBoxSize && x >= left && x < left + kBoxSize;
}
inline bool isFloor(int x, int y) { return y >= kFloorTop && !isShadow(x, y); }

// Depth in millimetres; 0 = no reading.
inline uint16_t depthAt(int frame, int x, int y) {
  if (isStamp(x, y)) return static_cast<uint16_t>(1000 + frame);
  if (isShadow(x, y)) return 0;
  if (isBox(frame, x, y)) return kBoxDepth;
  if (isFloor(x, y)) return static_cast<uint16_t>(kWallDepth - (y - kFloorTop) * 10);
  return kWallDepth;
}

// Colour registered to the depth pixel at the same coordinates.
inline Rgb colorAt(int frame, int x, int y) {
  if (isStamp(x, y)) return {static_cast<uint8_t>(frame & 255), static_cast<uint8_t>((frame >> 8) & 255), 77};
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
  if (isStamp(x, y)) return static_cast<uint16_t>(frame);
  return static_cast<uint16_t>((4 * x + y + 8 * frame) % 2048);
}

}  // namespace ofSyntheticScene
