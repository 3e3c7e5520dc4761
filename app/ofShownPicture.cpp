#include "ofShownPicture.h"

#include "ofGLEnums.h"

namespace {

// The texture's internal format for a channel count, as images make theirs.
int textureFormatFor(const unsigned char*, int channels) {
  return channels == 3 ? ofGLEnum::kRgb : channels == 4 ? ofGLEnum::kRgba : ofGLEnum::kLuminance;
}
int textureFormatFor(const unsigned short*, int channels) {
  return channels == 3 ? ofGLEnum::kRgb16 : channels == 4 ? ofGLEnum::kRgba16 : ofGLEnum::kLuminance16;
}

}  // namespace

template <typename T>
void ofShownPicture<T>::allocate(int w, int h, ofImageKind kind) {
  own.allocate(w, h, kind);
  // A refused request (unsupported kind, negative size) leaves everything as it was.
  if (!own.isAllocated() || own.getWidth() != w || own.getHeight() != h ||
      own.channelCount() != ofChannelsForImageKind(kind))
    return;
  shown = &own;
  held = false;
  // Zeroed storage that nothing has written yet takes no memory; the texture is made, not filled.
  texture.allocate(w, h, textureFormatFor(static_cast<const T*>(nullptr), own.channelCount()));
  width = w;
  height = h;
}

template <typename T>
void ofShownPicture<T>::show(const ofPixels_<T>& source) {
  if (!source.isAllocated()) return;
  shown = &source;
  held = false;
  own.release();
  upload(source);
}

template <typename T>
void ofShownPicture<T>::hold() {
  if (shown == &own) return;
  own = *shown;
  shown = &own;
  held = true;
}

template <typename T>
void ofShownPicture<T>::upload(const ofPixels_<T>& p) {
  width = p.getWidth();
  height = p.getHeight();
  const int format = textureFormatFor(static_cast<const T*>(nullptr), p.channelCount());
  if (!texture.isAllocated() || texture.getWidth() != width || texture.getHeight() != height ||
      texture.getTextureData().glInternalFormat != format) {
    texture.allocate(width, height, format);
  }
  texture.loadData(p);
}

template <typename T>
void ofShownPicture<T>::draw(const ofRectangle& r) {
  if (width <= 0 || height <= 0 || !texture.isAllocated()) return;
  texture.drawRegion(r.x, r.y, 0, r.width, r.height, 0, 0, static_cast<float>(width), static_cast<float>(height));
}

template class ofShownPicture<unsigned char>;
template class ofShownPicture<unsigned short>;
