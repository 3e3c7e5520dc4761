// Pixel buffers: allocation, copying, colour sampling and channel extraction.
#include "ofPixels.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "ofLog.h"
#include "ofMathHelpers.h"

int ofChannelsForImageKind(ofImageKind kind) {
  switch (kind) {
    case IMAGE_KIND_GRAYSCALE: return 1;
    case IMAGE_KIND_COLOR: return 3;
    case IMAGE_KIND_COLOR_ALPHA: return 4;
    default: return 0;
  }
}

ofImageKind ofImageKindForChannels(int channels) {
  switch (channels) {
    case 1: return IMAGE_KIND_GRAYSCALE;
    case 3: return IMAGE_KIND_COLOR;
    case 4: return IMAGE_KIND_COLOR_ALPHA;
    default: return IMAGE_KIND_UNDEFINED;
  }
}

namespace {

// Image kind of a pixel format; IMAGE_KIND_UNDEFINED for formats a buffer does not take.
ofImageKind kindForPixelFormat(ofPixelFormat format) {
  switch (format) {
    case PIXEL_FORMAT_MONO: return IMAGE_KIND_GRAYSCALE;
    case PIXEL_FORMAT_RGB: return IMAGE_KIND_COLOR;
    case PIXEL_FORMAT_RGBA:
    case PIXEL_FORMAT_BGRA: return IMAGE_KIND_COLOR_ALPHA;
    default: return IMAGE_KIND_UNDEFINED;
  }
}

// w * h * channels as a value count, or false when the product, or its size in bytes of valueSize
// each, exceeds what an array may hold (new[] would throw rather than return null beyond that).
bool valueCountFor(int w, int h, int channels, std::size_t valueSize, std::size_t& out) {
  std::size_t wh = 0, n = 0, bytes = 0;
  if (__builtin_mul_overflow(static_cast<std::size_t>(w), static_cast<std::size_t>(h), &wh)) return false;
  if (__builtin_mul_overflow(wh, static_cast<std::size_t>(channels), &n)) return false;
  if (__builtin_mul_overflow(n, valueSize, &bytes) || bytes > static_cast<std::size_t>(PTRDIFF_MAX)) return false;
  out = n;
  return true;
}

}  // namespace

template <typename T>
ofPixels_<T>::~ofPixels_() {
  release();
}

template <typename T>
ofPixels_<T>::ofPixels_(const ofPixels_& other) {
  *this = other;
}

template <typename T>
ofPixels_<T>& ofPixels_<T>::operator=(const ofPixels_& other) {
  if (&other == this || !other.allocated) return *this;
  allocate(other.width, other.height, other.channels);
  if (allocated && width == other.width && height == other.height && channels == other.channels) {
    const std::size_t n = valueCount();
    if (n > 0) std::memcpy(data, other.data, n * sizeof(T));
  }
  return *this;
}

template <typename T>
ofPixels_<T>::ofPixels_(ofPixels_&& other) noexcept
    : data(other.data),
      width(other.width),
      height(other.height),
      channels(other.channels),
      allocated(other.allocated),
      ownsData(other.ownsData) {
  other.data = nullptr;
  other.width = other.height = other.channels = 0;
  other.allocated = false;
  other.ownsData = false;
}

template <typename T>
ofPixels_<T>& ofPixels_<T>::operator=(ofPixels_&& other) noexcept {
  if (&other == this) return *this;
  release();
  std::swap(data, other.data);
  std::swap(width, other.width);
  std::swap(height, other.height);
  std::swap(channels, other.channels);
  std::swap(allocated, other.allocated);
  std::swap(ownsData, other.ownsData);
  return *this;
}

template <typename T>
void ofPixels_<T>::allocate(int w, int h, int newChannels) {
  // A negative channel count is as meaningless as a negative size: ignored the same way.
  if (w < 0 || h < 0 || newChannels < 0) return;
  if (allocated && w == width && h == height && newChannels == channels) return;
  std::size_t n = 0;
  // New storage is obtained before the old is freed, so a failed allocation changes nothing.
  // It starts zeroed: images, textures and the sensor's getters may copy or upload a buffer
  // before anything has been written to it. calloc hands out a large buffer as fresh zero pages
  // from the system, which cost no memory until they are written.
  T* fresh =
      valueCountFor(w, h, newChannels, sizeof(T), n) ? static_cast<T*>(std::calloc(n > 0 ? n : 1, sizeof(T))) : nullptr;
  if (fresh == nullptr) {
    ofLogError("OF") << "ofPixels: not enough memory for " << w << "x" << h << "x" << newChannels
                     << " values, not allocating";
    return;
  }
  if (data != nullptr && ownsData) std::free(data);
  data = fresh;
  width = w;
  height = h;
  channels = newChannels;
  allocated = true;
  ownsData = true;
}

template <typename T>
void ofPixels_<T>::allocate(int w, int h, ofImageKind kind) {
  const int n = ofChannelsForImageKind(kind);
  if (n == 0) {
    ofLogError("OF") << "ofPixels: image type not supported";
    return;
  }
  allocate(w, h, n);
}

template <typename T>
void ofPixels_<T>::allocate(int w, int h, ofPixelFormat format) {
  if (w < 0 || h < 0) return;
  const ofImageKind kind = kindForPixelFormat(format);
  if (kind == IMAGE_KIND_UNDEFINED) {
    ofLogError("OF") << "ofPixels: format not supported, not allocating";
    return;
  }
  allocate(w, h, kind);
}

template <typename T>
void ofPixels_<T>::assignPixels(const T* src, int w, int h, ofImageKind kind) {
  const int n = ofChannelsForImageKind(kind);
  if (n == 0) {
    ofLogError("OF") << "ofPixels: image type not supported";
    return;
  }
  // A source inside this buffer's own storage must be read before that storage is replaced,
  // and may overlap the values it is copied onto.
  const std::size_t own = valueCount();
  const bool fromOwnStorage =
      src != nullptr && own > 0 && !std::less<const T*>()(src, data) && std::less<const T*>()(src, data + own);
  if (fromOwnStorage) {
    if (w < 0 || h < 0) return;  // negative sizes are ignored, as everywhere
    std::size_t count = 0;
    if (!valueCountFor(w, h, n, sizeof(T), count) || count > static_cast<std::size_t>(data + own - src)) {
      ofLogError("OF") << "ofPixels: source runs past the buffer's own values, not copying";
      return;
    }
    if (w == width && h == height && n == channels) {
      if (count > 0 && src != data) std::memmove(data, src, count * sizeof(T));
      return;
    }
    ofPixels_ fresh;
    fresh.allocate(w, h, n);
    if (!fresh.allocated) return;
    if (count > 0) std::memcpy(fresh.data, src, count * sizeof(T));
    *this = std::move(fresh);
    return;
  }
  allocate(w, h, n);
  // Copy only when the buffer now has exactly the requested geometry (negative sizes are refused).
  if (src == nullptr || !allocated || width != w || height != h || channels != n) return;
  const std::size_t count = valueCount();
  if (count > 0) std::memcpy(data, src, count * sizeof(T));
}

template <typename T>
void ofPixels_<T>::release() {
  if (data != nullptr && ownsData) std::free(data);
  data = nullptr;
  width = 0;
  height = 0;
  channels = 0;
  allocated = false;
}

template <typename T>
std::size_t ofPixels_<T>::valueCount() const {
  if (data == nullptr) return 0;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels);
}

template <typename T>
typename ofPixels_<T>::Color ofPixels_<T>::colorAt(int x, int y) const {
  Color c;  // opaque white
  // Reading outside the stored values would be a fault: such coordinates give white.
  if (!allocated || data == nullptr || x < 0 || y < 0 || x >= width || y >= height) return c;
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                        static_cast<std::size_t>(channels);
  switch (channels) {
    case 1: c.r = c.g = c.b = data[i]; break;
    case 3:
      c.r = data[i];
      c.g = data[i + 1];
      c.b = data[i + 2];
      break;
    case 4:
      c.r = data[i];
      c.g = data[i + 1];
      c.b = data[i + 2];
      c.a = data[i + 3];
      break;
    default: break;
  }
  return c;
}

template <typename T>
ofPixels_<T> ofPixels_<T>::extractChannel(int channel) const {
  ofPixels_ out;
  out.allocate(width, height, 1);
  if (!out.allocated) return out;
  // Without channels there is nothing to pick from (and no step to walk the values with): black.
  if (channels <= 0 || data == nullptr) {
    if (out.valueCount() > 0) std::memset(out.data, 0, out.valueCount() * sizeof(T));
    return out;
  }
  const int start = static_cast<int>(clampValue(static_cast<float>(channel), 0.0f, static_cast<float>(channels - 1)));
  const std::size_t total = valueCount();
  const std::size_t step = static_cast<std::size_t>(channels);
  T* dst = out.data;
  for (std::size_t i = static_cast<std::size_t>(start); i < total; i += step) *dst++ = data[i];
  return out;
}

template class ofPixels_<uint8_t>;
template class ofPixels_<uint16_t>;
