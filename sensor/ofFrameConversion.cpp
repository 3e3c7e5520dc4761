// The frame cycle's conversions (see ofFrameConversion.h).
#include "ofFrameConversion.h"

#include <algorithm>
#include <cstring>

#include "ofxOpenNI.h"

namespace {

// Makes the table again only when the max depth differs from the one it was built for or the table
// is empty. A fresh ofDepthColours starts at -1, so its first use builds one. The table is changed
// in place: calls sharing one colours object must not overlap.
void ensureLookupTable(int maxDepthMm, ofDepthColours& colours) {
  if (colours.maxDepthMm != maxDepthMm || colours.lut.empty()) {
    ofxOpenNI::depthLookupTable(maxDepthMm, colours.lut);
    colours.maxDepthMm = maxDepthMm;
  }
}

}  // namespace

// Flags are raised only after their buffer is filled, and a frame skipped at the checks leaves set
// as it was, old flags included.
void ofConvertDepthFrame(const ofMapFrame& frame, int maxDepthMm, ofDepthColours& colours, bool raw, ofFrameSet& set,
                         bool coloured) {
  if (frame.data == nullptr || frame.frameId == 0) return;
  const uint32_t xRes = frame.width, yRes = frame.height;
  const uint32_t xOff = frame.offsetX, yOff = frame.offsetY;
  // A full size left at 0 becomes the data's own: 640 x 480 with full size 0 x 0 counts as an
  // uncropped map.
  const uint32_t fullX = std::max(frame.fullWidth, xRes), fullY = std::max(frame.fullHeight, yRes);
  // A frame whose data or crop does not fit its own full size is skipped, never written past.
  if (xRes == 0 || yRes == 0 || xOff + xRes > fullX || yOff + yRes > fullY ||
      frame.dataBytes < static_cast<uint64_t>(xRes) * yRes * sizeof(uint16_t) ||
      static_cast<uint64_t>(fullX) * fullY > (1u << 26)) {
    return;
  }
  const uint16_t* data = static_cast<const uint16_t*>(frame.data);
  // The limit of 2^26 pixels above keeps both sides within int, and the RGBA buffer at 268,435,456
  // bytes or fewer.
  const int w = static_cast<int>(fullX), h = static_cast<int>(fullY);
  const bool cropped = xRes != fullX || yRes != fullY;
  if (coloured) {
    set.depth.allocate(w, h, 4);
    // A buffer that did not get the asked size ends the whole conversion, so the raw depth is not
    // made either.
    if (set.depth.getWidth() != w || set.depth.getHeight() != h || set.depth.channelCount() != 4) return;
    // Only a crop needs clearing: a whole frame overwrites every pixel, while a crop would leave
    // older pixels around it.
    if (cropped) std::memset(set.depth.getPixels(), 0, set.depth.valueCount());
    ensureLookupTable(maxDepthMm, colours);
    uint8_t* out = set.depth.getPixels();
    if (cropped) {
      const uint16_t* src = data;
      for (uint32_t y = yOff; y < yOff + yRes; ++y, src += xRes) {
        // Source rows are packed, target rows are fullX apart. A 320 x 240 crop at (160, 120) in
        // 640 x 480 starts at pixel 120 * 640 + 160 = 76960, byte 307840.
        ofxOpenNI::colorDepth(src, xRes, colours.lut.data(), out + (static_cast<std::size_t>(y) * fullX + xOff) * 4);
      }
    } else {
      ofxOpenNI::colorDepth(data, static_cast<std::size_t>(xRes) * yRes, colours.lut.data(), out);
    }
    set.hasDepthColours = true;
  }

  if (raw) {
    if (cropped) {
      set.depthRaw.allocate(w, h, 1);
      if (set.depthRaw.getWidth() == w && set.depthRaw.getHeight() == h) {
        // valueCount() counts samples, hence the factor for bytes; the row offset below is in
        // samples and needs none.
        std::memset(set.depthRaw.getPixels(), 0, set.depthRaw.valueCount() * sizeof(uint16_t));
        const uint16_t* rows = data;
        for (uint32_t y = yOff; y < yOff + yRes; ++y, rows += xRes) {
          std::memcpy(set.depthRaw.getPixels() + static_cast<std::size_t>(y) * fullX + xOff, rows,
                      xRes * sizeof(uint16_t));
        }
        set.hasDepthRaw = true;
      }
    } else {
      set.depthRaw.assignPixels(data, w, h, IMAGE_KIND_GRAYSCALE);
      set.hasDepthRaw = set.depthRaw.getWidth() == w && set.depthRaw.getHeight() == h;
    }
  }
  if (!set.hasDepthColours && !set.hasDepthRaw) return;
  set.hasDepth = true;
  // The full map's size is reported even for a crop, matching the buffers.
  set.width = fullX;
  set.height = fullY;
}

void ofColourDepthPixels(const ofPixels16& raw, int maxDepthMm, ofDepthColours& colours, ofPixels& out) {
  if (!raw.isAllocated() || raw.getWidth() == 0 || raw.getHeight() == 0 || raw.channelCount() != 1) return;
  const int w = raw.getWidth(), h = raw.getHeight();
  out.allocate(w, h, 4);
  if (out.getWidth() != w || out.getHeight() != h || out.channelCount() != 4) return;
  ensureLookupTable(maxDepthMm, colours);
  // Outside a crop the raw depth is 0, which the table makes transparent black.
  ofxOpenNI::colorDepth(raw.getPixels(), raw.valueCount(), colours.lut.data(), out.getPixels());
}

// The offset and full size are not used here: a cropped picture is published at the crop's own
// size.
void ofConvertColourFrame(const ofMapFrame& frame, ofFrameSet& set) {
  if (frame.data == nullptr || frame.frameId == 0) return;
  const uint32_t xRes = frame.width, yRes = frame.height;
  if (xRes == 0 || yRes == 0 || frame.dataBytes < static_cast<uint64_t>(xRes) * yRes * 3) return;
  set.image.assignPixels(static_cast<const uint8_t*>(frame.data), static_cast<int>(xRes), static_cast<int>(yRes),
                         IMAGE_KIND_COLOR);
  if (set.image.getWidth() != static_cast<int>(xRes) || set.image.channelCount() != 3) return;
  set.hasImage = true;
  // Depth's size takes precedence over the picture's when both are in the set.
  if (!set.hasDepth) {
    set.width = xRes;
    set.height = yRes;
  }
}

void ofConvertInfraFrame(const ofMapFrame& frame, ofFrameSet& set) {
  if (frame.data == nullptr || frame.frameId == 0) return;
  const uint32_t xRes = frame.width, yRes = frame.height;
  if (xRes == 0 || yRes == 0 || frame.dataBytes < static_cast<uint64_t>(xRes) * yRes * 2) return;
  const int w = static_cast<int>(xRes), h = static_cast<int>(yRes);
  // Infrared shares set.image with colour, so whichever is converted last into a set replaces the
  // other.
  set.image.allocate(w, h, 1);
  if (set.image.getWidth() != w || set.image.getHeight() != h || set.image.channelCount() != 1) return;
  ofxOpenNI::infraToGrey(static_cast<const uint16_t*>(frame.data), static_cast<std::size_t>(w) * h,
                         set.image.getPixels());
  set.hasImage = true;
  if (!set.hasDepth) {
    set.width = xRes;
    set.height = yRes;
  }
}
