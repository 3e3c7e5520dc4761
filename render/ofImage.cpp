// Images: allocation, taking pixels, texture refresh, drawing and the image-library lifetime.
#include "ofImage.h"

#include <GL/glew.h>
#include <FreeImage.h>

#include "ofBaseRenderer.h"

// Keeps a pixel buffer and its texture in step for 8-bit and 16-bit images. assignPixels
// allocates, copies the values and uploads them through refreshTexture; draw then hands the whole
// image to the active renderer. The size and kind fields are copies of the buffer's own, so after
// changing the buffer through pixelsRef, call refreshTexture to bring the fields and the texture
// up to date. A process-wide guard lets the first image start FreeImage and lets shutdown skip it
// when no image was ever made.
bool& ofImageLibraryGuard() {
  static bool initialised = false;
  return initialised;
}

void ofShutdownImageLibrary() {
  if (ofImageLibraryGuard()) FreeImage_DeInitialise();
}

namespace {

// Texture internal format for an image of channel type T with this many channels.
int textureFormatFor(const unsigned char*, int channels) {
  // Channel counts other than 3 and 4 fall back to luminance, so a single-channel image gets
  // GL_LUMINANCE.
  switch (channels) {
    case 3: return GL_RGB;
    case 4: return GL_RGBA;
    default: return GL_LUMINANCE;
  }
}
int textureFormatFor(const unsigned short*, int channels) {
  switch (channels) {
    case 3: return GL_RGB16;
    case 4: return GL_RGBA16;
    default: return GL_LUMINANCE16;
  }
}

void drawThrough(ofBaseRenderer& r, ofImage8& image, float x, float y, float z, float w, float h) {
  r.drawImage8(image, x, y, z, w, h, 0, 0, image.getWidth(), image.getHeight());
}
void drawThrough(ofBaseRenderer& r, ofImage16& image, float x, float y, float z, float w, float h) {
  r.drawImage16(image, x, y, z, w, h, 0, 0, image.getWidth(), image.getHeight());
}

}  // namespace

template <typename T>
ofImage_<T>::ofImage_() {
  if (!ofImageLibraryGuard()) {
    FreeImage_Initialise(FALSE);
    ofImageLibraryGuard() = true;
  }
}

template <typename T>
ofImage_<T>::~ofImage_() {
  pixels.release();
  if (keepTexture) texture.releaseTexture();
  width = 0;
  height = 0;
  bitsPerPixel = 0;
  kind = IMAGE_KIND_UNDEFINED;
  keepTexture = true;
}

template <typename T>
void ofImage_<T>::draw(float x, float y, float z, float w, float h) {
  auto& renderer = ofActiveRenderer();
  if (!renderer) return;  // nothing to draw with before a renderer is installed
  drawThrough(*renderer, *this, x, y, z, w, h);
}

template <typename T>
void ofImage_<T>::setAnchorFraction(float x, float y) {
  if (keepTexture) texture.setAnchorFraction(x, y);
}

template <typename T>
void ofImage_<T>::setAnchorPixels(float x, float y) {
  if (keepTexture) texture.setAnchorPixels(x, y);
}

template <typename T>
void ofImage_<T>::clearAnchor() {
  if (keepTexture) texture.clearAnchor();
}

template <typename T>
int ofImage_<T>::textureFormat() const {
  // The null pointer is never read; its type alone selects the overload. Three channels of
  // unsigned short give GL_RGB16.
  return textureFormatFor(static_cast<const T*>(nullptr), pixels.channelCount());
}

template <typename T>
void ofImage_<T>::copySizeFromPixels() {
  width = pixels.getWidth();
  height = pixels.getHeight();
  bitsPerPixel = pixels.bitsPerPixel();
  kind = pixels.getImageKind();
}

template <typename T>
void ofImage_<T>::allocate(int w, int h, ofImageKind newKind) {
  // Compares with the cached fields, not with the buffer itself.
  if (w == width && h == height && newKind == kind) return;
  pixels.allocate(w, h, newKind);
  // A refused request (unsupported kind, negative size) leaves the pixels as they were: keep the
  // texture and its contents too.
  if (!pixels.isAllocated() || pixels.getWidth() != w || pixels.getHeight() != h ||
      pixels.channelCount() != ofChannelsForImageKind(newKind))
    return;
  // Must follow the pixel allocation, because textureFormat reads the new channel count from the
  // buffer.
  if (keepTexture) texture.allocate(pixels.getWidth(), pixels.getHeight(), textureFormat());
  copySizeFromPixels();
}

template <typename T>
void ofImage_<T>::assignPixels(const ofPixels_<T>& src) {
  const ofImageKind srcKind = src.getImageKind();
  const int w = src.getWidth();
  const int h = src.getHeight();
  allocate(w, h, srcKind);
  pixels.assignPixels(src.getPixels(), w, h, srcKind);
  refreshTexture();
}

template <typename T>
void ofImage_<T>::refreshTexture() {
  copySizeFromPixels();
  if (!pixels.isAllocated() || !keepTexture) return;
  const int format = textureFormat();
  // Equal size is not enough: going from 3 to 4 channels changes GL_RGB to GL_RGBA and needs new
  // storage.
  if (!texture.isAllocated() || texture.getWidth() != width || texture.getHeight() != height ||
      texture.getTextureData().glInternalFormat != format) {
    texture.allocate(width, height, format);
  }
  texture.loadData(pixels);
}

// The member bodies live in this file, so a further channel type needs its own instantiation here
// and a textureFormatFor and drawThrough overload.
template class ofImage_<unsigned char>;
template class ofImage_<unsigned short>;
