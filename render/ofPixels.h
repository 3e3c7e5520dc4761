// CPU-side pixel buffers: tightly packed, row-major, interleaved channels of 8 or 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ofColor.h"

// Name of a channel count; IMAGE_KIND_UNDEFINED is only ever reported, never accepted.
enum ofImageKind : int {
  IMAGE_KIND_GRAYSCALE = 0,    // 1 channel
  IMAGE_KIND_COLOR = 1,        // 3 channels
  IMAGE_KIND_COLOR_ALPHA = 2,  // 4 channels
  IMAGE_KIND_UNDEFINED = 3     // any other count
};

// Channel layout; only the channel count matters to the buffer (BGRA is not reordered).
enum ofPixelFormat : int {
  PIXEL_FORMAT_MONO = 0,
  PIXEL_FORMAT_RGB = 1,
  PIXEL_FORMAT_RGBA = 2,
  PIXEL_FORMAT_BGRA = 3,
  PIXEL_FORMAT_RGB565 = 4  // known to the GL format table only; buffers refuse it
};

// Channel count of an image kind, or 0 for a kind that is not accepted.
int ofChannelsForImageKind(ofImageKind kind);
// Image kind of a channel count: 1 -> grayscale, 3 -> colour, 4 -> colour with alpha, else undefined.
ofImageKind ofImageKindForChannels(int channels);

// Pixel buffer over channel type T (uint8_t or uint16_t). No lock: one thread at a time.
// Channel k of pixel (x, y) is value ((y * width + x) * channels + k).
template <typename T>
class ofPixels_ {
 public:
  using Channel = T;
  using Color = ofRgba_<T>;  // ofRgbaByte for 8-bit, ofRgbaShort for 16-bit

  ofPixels_() = default;
  ~ofPixels_();
  // Deep copy of an allocated buffer; an unallocated source gives an empty buffer.
  ofPixels_(const ofPixels_& other);
  // Copies w, h, channels and all values when other is a different, allocated buffer; else no change.
  ofPixels_& operator=(const ofPixels_& other);
  // Takes the storage of other, which is left empty.
  ofPixels_(ofPixels_&& other) noexcept;
  ofPixels_& operator=(ofPixels_&& other) noexcept;

  // Storage for w x h x channels values, all zero. Negative sizes are ignored; the same
  // geometry on an allocated buffer keeps storage and contents; otherwise contents are not kept.
  void allocate(int w, int h, int channels);
  // Channels from the kind; an unsupported kind logs an error and leaves the buffer as it was.
  void allocate(int w, int h, ofImageKind kind);
  // Channels from the format's kind; an unsupported format logs an error and changes nothing.
  void allocate(int w, int h, ofPixelFormat format);
  // Allocate for the kind, then copy w * h * channels values from src. src may point into this
  // buffer's own values (read before they are replaced); a span running past them is refused.
  void assignPixels(const T* src, int w, int h, ofImageKind kind);
  // Frees owned storage; size and channels 0, not allocated.
  void release();

  T* getPixels() { return data; }
  const T* getPixels() const { return data; }
  // Pointer to the value at the given offset, counted in values (not bytes or pixels).
  T* pixelAt(std::size_t offset) { return data + offset; }
  const T* pixelAt(std::size_t offset) const { return data + offset; }

  int getWidth() const { return width; }
  int getHeight() const { return height; }
  int channelCount() const { return channels; }
  bool isAllocated() const { return allocated; }
  // Number of values held: width * height * channels (0 when nothing is allocated).
  std::size_t valueCount() const;
  // channels * 8 for 8-bit buffers, channels * 16 for 16-bit buffers.
  int bitsPerPixel() const { return channels * static_cast<int>(sizeof(T)) * 8; }
  ofImageKind getImageKind() const { return ofImageKindForChannels(channels); }

  // Colour of pixel (x, y): grey for 1 channel, opaque RGB for 3, RGBA for 4; opaque white for
  // other channel counts and for coordinates outside the buffer.
  Color colorAt(int x, int y) const;
  // New single-channel buffer holding the chosen channel (clamped to 0..channels-1) of every pixel;
  // a buffer without channels gives black pixels.
  ofPixels_ extractChannel(int channel) const;

 private:
  T* data = nullptr;       // width * height * channels values; null when nothing is allocated
  int width = 0;           // pixels per row
  int height = 0;          // rows
  int channels = 0;        // values per pixel
  bool allocated = false;  // storage exists and has the current size
  bool ownsData = false;   // data was allocated here and is freed here
};

using ofPixels = ofPixels_<uint8_t>;     // 8-bit channels
using ofPixels16 = ofPixels_<uint16_t>;  // 16-bit channels (raw depth in millimetres)

extern template class ofPixels_<uint8_t>;
extern template class ofPixels_<uint16_t>;
