// Where the viewer puts things in its window, in one place: the thumbnails (drawn and picked), the
// information line, the help panel and the REC mark. Window pixels, origin top-left, y down.
#pragma once

#include "ofRectangle.h"

namespace ofViewerLayout {

// The window as it opens.
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;

// The three thumbnails in the top-left corner: each picture is drawn into a 320 x 240 box under a
// half scale, so 160 x 120 on screen.
enum Thumbnail { DEPTH_PICTURE, RAW_DEPTH, PICTURE };
constexpr float kThumbnailScale = 0.5f;
struct Box {
  float x, y, width, height;
};
// clang-format off
constexpr Box kThumbnailBoxes[] = {
    {0,   0,   320, 240},  // DEPTH_PICTURE: the coloured depth (or its red channel), top left
    {0,   240, 320, 240},  // RAW_DEPTH: below it
    {320, 0,   320, 240},  // PICTURE: colour or infrared, to its right
};
// clang-format on

// Where a thumbnail is drawn, under the scale.
inline ofRectangle thumbnailDrawn(Thumbnail t) {
  const Box& b = kThumbnailBoxes[t];
  return ofRectangle(b.x, b.y, b.width, b.height);
}
// Where a thumbnail shows on screen.
inline ofRectangle thumbnailOnScreen(Thumbnail t) {
  const Box& b = kThumbnailBoxes[t];
  return ofRectangle(b.x * kThumbnailScale, b.y * kThumbnailScale, b.width * kThumbnailScale,
                     b.height * kThumbnailScale);
}

// The pointer picks the nearest point of the cloud within this many pixels.
constexpr float kPickRadius = 4;

// The information line: a band this high along the bottom; its text's pen this far from the left
// and this far above the bottom (the glyph cell ends 2 pixels above the window's edge).
constexpr int kInfoBarHeight = 17;
constexpr float kInfoTextLeft = 6;
constexpr int kInfoTextAboveBottom = 7;

// A recording's progress bar: a band this high along the bottom, just above the information line
// (at the very bottom while the line is off).
constexpr int kProgressBarHeight = 10;

// The help panel, in the middle of the window: its text this far inside its edges, its lines this
// far apart beyond the glyph height.
constexpr float kHelpMarginX = 12;
constexpr float kHelpMarginY = 10;
constexpr int kHelpLineGap = 3;

// The REC mark: its text ends this far from the right edge, its pen this far below the top.
constexpr int kRecMarkRight = 16;
constexpr float kRecMarkTop = 24;

// Messages in the window (ofScreenMessages): centred, the first band's top this far below the
// window's top, each line on a band its glyph height plus the gap high, the text this far inside.
constexpr float kMessagesTop = 40;
constexpr int kMessageLineGap = 6;
constexpr float kMessageMarginX = 8;

}  // namespace ofViewerLayout
