// The frame cycle's conversions, free of OpenNI: a map frame as a node delivers it (its size, the
// crop's offset in the full map, its data) into the pixel buffers the sensor publishes. A frame
// whose data or crop does not fit is skipped, never read or written past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ofPixels.h"

// One map frame as delivered.
struct ofMapFrame {
  uint32_t width = 0;  // size of the data: the crop, or the whole map
  uint32_t height = 0;
  uint32_t offsetX = 0;  // where the crop sits in the full map
  uint32_t offsetY = 0;
  uint32_t fullWidth = 0;  // size of the full map (a smaller value stands for the data's own size)
  uint32_t fullHeight = 0;
  uint64_t dataBytes = 0;  // bytes the data holds
  uint32_t frameId = 0;    // 0: no frame delivered yet
  const void* data = nullptr;
};

// One cycle's converted frames.
struct ofFrameSet {
  ofPixels depth;                // RGBA coloured depth
  ofPixels16 depthRaw;           // millimetres
  ofPixels image;                // RGB colour or grey infrared
  bool hasDepth = false;         // a depth frame was converted: coloured, raw or both
  bool hasDepthColours = false;  // into depth
  bool hasDepthRaw = false;
  bool hasImage = false;
  uint32_t width = 0;  // frame size of the stream getWidth() reports
  uint32_t height = 0;
  uint64_t generation = 0;  // node generation the frame was converted under
};

// The colour table of depth samples, made again when the max depth changes.
struct ofDepthColours {
  int maxDepthMm = -1;
  std::vector<uint32_t> lut;
};

// Depth (16-bit samples) into set.depth (RGBA, the full map's size, outside a crop transparent
// black) and, with raw, set.depthRaw (millimetres, 0 outside a crop). Without `coloured` only the
// raw depth is converted (its colours can be made later with ofColourDepthPixels).
void ofConvertDepthFrame(const ofMapFrame& frame, int maxDepthMm, ofDepthColours& colours, bool raw, ofFrameSet& set,
                         bool coloured = true);
// The coloured depth of raw depth (millimetres, 0 where there is no reading): what
// ofConvertDepthFrame makes of the same frame. An empty raw buffer leaves `out` as it is.
void ofColourDepthPixels(const ofPixels16& raw, int maxDepthMm, ofDepthColours& colours, ofPixels& out);
// RGB24 colour into set.image (its size sets the frame size when no depth did).
void ofConvertColourFrame(const ofMapFrame& frame, ofFrameSet& set);
// Infrared (16-bit samples) into set.image as grey (its size sets the frame size when no depth did).
void ofConvertInfraFrame(const ofMapFrame& frame, ofFrameSet& set);
