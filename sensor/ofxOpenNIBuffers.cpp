// ofxOpenNI: buffers and conversion (the depth palette, the frame conversions, buffer allocation).
#include "ofxOpenNI.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ofGLEnums.h"
#include "ofUtils.h"
#include "ofxOpenNIInternal.h"
#include "ofxOpenNIRecording.h"

using namespace ofxOpenNIInternal;

// ---------------------------------------------------------------------------------------------
// Palette

const uint8_t (&ofxOpenNI::depthPalette())[256][3] {
  // Five straight ramps run over entries 1 to 254: violet to blue, then cyan, green, yellow and
  // red. Neighbouring ramps meet: entries 86 and 87 both come out as green 255, blue 255.
  struct Table {
    uint8_t rgb[256][3];
    Table() {
      // The loop skips entries 0 and 255, so they stay black: the nearest and the farthest samples
      // both lose their colour.
      std::memset(rgb, 0, sizeof(rgb));
      for (int n = 1; n <= 254; ++n) {
        double r = 0, g = 0, b = 0;
        if (n <= 29) {
          r = 129.36 - 4.36 * n;
          b = 255;
        } else if (n <= 86) {
          g = 4.52 * n - 133.54;
          b = 255;
        } else if (n <= 141) {
          g = 255;
          b = 665.83 - 4.72 * n;
        } else if (n <= 199) {
          // At n = 142 this gives -0.52, which the cast cuts to 0. New constants must keep results
          // above -1 and below 256, since converting anything else to uint8_t is undefined.
          r = 4.47 * n - 635.26;
          g = 255;
        } else {
          r = 255;
          g = 1166.81 - 4.57 * n;
        }
        rgb[n][0] = static_cast<uint8_t>(r);
        rgb[n][1] = static_cast<uint8_t>(g);
        rgb[n][2] = static_cast<uint8_t>(b);
      }
    }
  };
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const Table table;
  return table.rgb;
}

// With maxDepthMm 10000 the divisor is 39: sample 1000 gives entry 25, and samples from 9945 up
// give 255.
int ofxOpenNI::paletteIndex(uint16_t sample, int maxDepthMm) {
  // A max depth under 256 would make the divisor 0: every millimetre is then a step of its own.
  const int divisor = std::max(1, maxDepthMm / 256);
  return std::min(255, sample / divisor);  // depths beyond the palette take its last entry
}

// One entry for each possible 16-bit sample lets colorDepth index the table without a range check.
// The table depends on maxDepthMm and must be rebuilt when that changes.
void ofxOpenNI::depthLookupTable(int maxDepthMm, std::vector<uint32_t>& lut) {
  lut.resize(65536);
  const auto& palette = depthPalette();
  // The counter is wider than a sample because a uint16_t would wrap to 0 before reaching 65536
  // and the loop would never end.
  for (uint32_t d = 0; d < 65536; ++d) {
    const uint8_t* rgb = palette[paletteIndex(static_cast<uint16_t>(d), maxDepthMm)];
    // Only sample 0 is transparent. At maxDepthMm 10000, samples 1 to 38 also land on black entry
    // 0 but stay opaque.
    const uint8_t px[4] = {rgb[0], rgb[1], rgb[2], static_cast<uint8_t>(d == 0 ? 0 : 255)};
    // Copying bytes keeps the order R, G, B, A in memory on any byte order; shifting them into an
    // integer would not.
    std::memcpy(&lut[d], px, 4);
  }
}

// The table needs all 65536 entries and rgba needs room for count * 4 bytes.
void ofxOpenNI::colorDepth(const uint16_t* src, std::size_t count, const uint32_t* lut, uint8_t* rgba) {
  // Source, table and output never overlap: telling the compiler so keeps the loop to one load of
  // the sample, one of the table and one store.
  const uint16_t* __restrict in = src;
  const uint32_t* __restrict table = lut;
  uint8_t* __restrict out = rgba;
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t px = table[in[i]];
    std::memcpy(out + i * 4, &px, 4);
  }
}

// Dropping two bits maps 0..1023 onto 0..255. Larger samples wrap: 1024 becomes 0.
void ofxOpenNI::infraToGrey(const uint16_t* src, std::size_t count, uint8_t* grey) {
  const uint16_t* __restrict in = src;
  uint8_t* __restrict out = grey;
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(in[i] >> 2);
}

bool ofxOpenNIInternal::mapFrameOf(const XnMapMetaData* map, const void* data, ofMapFrame& frame) {
  if (map == nullptr || data == nullptr || map->pOutput == nullptr || map->pOutput->nFrameID == 0) return false;
  frame.width = map->Res.X;
  frame.height = map->Res.Y;
  frame.offsetX = map->Offset.X;
  frame.offsetY = map->Offset.Y;
  frame.fullWidth = map->FullRes.X;
  frame.fullHeight = map->FullRes.Y;
  frame.dataBytes = map->pOutput->nDataSize;
  frame.frameId = map->pOutput->nFrameID;
  frame.data = data;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Buffers

void ofxOpenNI::bufferSizeOf(int nodeType, int* w, int* h) const {
  const ofxOpenNIMode delivered = getStreamMode(streamOfNodeType(nodeType));
  const ofxOpenNIMode& asked = requestedModes[nodeType == kTypeDepth ? 0 : nodeType == kTypeImage ? 1 : 2];
  *w = static_cast<int>(delivered.width != 0 ? delivered.width : asked.width);
  *h = static_cast<int>(delivered.height != 0 ? delivered.height : asked.height);
}

void ofxOpenNI::allocateDepthBuffers() {
  ThreadedLock lock(*this);
  int w = 0, h = 0;
  bufferSizeOf(kTypeDepth, &w, &h);
  if (depthPixels.getWidth() != w || depthPixels.getHeight() != h) {
    ofLogVerbose(logName) << "Allocating depth";
    if (depthGenerator) maxDepth = xnGetDeviceMaxDepth(depthGenerator.get());
    depthPixels.allocate(w, h, 4);
    // Its texture is the main thread's: made (or made again at a new size) when it is asked for, so a
    // set-up needs no GL.
  } else if (depthGenerator) {
    maxDepth = xnGetDeviceMaxDepth(depthGenerator.get());
  }
}

void ofxOpenNI::allocateDepthRawBuffers() {
  ThreadedLock lock(*this);
  int w = 0, h = 0;
  bufferSizeOf(kTypeDepth, &w, &h);
  if (depthRawPixels.getWidth() != w || depthRawPixels.getHeight() != h) {
    ofLogVerbose(logName) << "Allocating depth raw";
    if (depthGenerator) maxDepth = xnGetDeviceMaxDepth(depthGenerator.get());
    depthRawPixels.allocate(w, h, 1);
  }
}

void ofxOpenNI::allocateImageBuffers() { allocatePictureBuffers("Allocating image", 3); }

void ofxOpenNI::allocateInfraBuffers() { allocatePictureBuffers("Allocating infra", 1); }

void ofxOpenNI::allocatePictureBuffers(const char* line, int channels) {
  ThreadedLock lock(*this);
  int w = 0, h = 0;
  bufferSizeOf(channels == 3 ? kTypeImage : kTypeInfra, &w, &h);
  // Colour and infrared share these: only the size decides, so a swap keeps them as they are.
  if (imagePixels.getWidth() != w || imagePixels.getHeight() != h) {
    ofLogVerbose(logName) << line;
    imagePixels.allocate(w, h, channels);  // its texture too is made when first asked for
  }
}

ofPixels& ofxOpenNI::getDepthPixels() {
  // With raw depth on, the worker converts only that: the colours of the front frame are made
  // here, once, when someone looks at them.
  if (depthColoursStale) {
    depthColoursStale = false;
    ofColourDepthPixels(depthRawPixels, maxDepth, frontDepthColours, depthPixels);
  }
  return depthPixels;
}

ofPixels16& ofxOpenNI::getDepthRawPixels() {
  if (!g_bIsDepthRawOn) {
    ofLogWarning(logName) << "g_bIsDepthRawOn was disabled, enabling raw pixels. Should really call "
                             "setUseDepthRawPixels(true) first?";
    allocateDepthRawBuffers();
    // Unlike setUseDepthRawPixels, this leaves depthRawWanted alone, and initContext resets the
    // flag from that.
    g_bIsDepthRawOn = true;
  }
  return depthRawPixels;
}

// Switching off clears the flags but keeps the buffer, so switching on again at the same size
// allocates nothing.
void ofxOpenNI::setUseDepthRawPixels(bool use) {
  ThreadedLock lock(*this);
  // allocateDepthRawBuffers takes the lock again on this thread, so the lock has to be re-entrant.
  if (use && !g_bIsDepthRawOn) allocateDepthRawBuffers();
  g_bIsDepthRawOn = use;
  depthRawWanted = use;
}

ofPixels& ofxOpenNI::getImagePixels() { return imagePixels; }
