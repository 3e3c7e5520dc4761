// Images: a pixel buffer plus a texture that mirrors it, drawn through the current renderer.
// 8-bit (ofImage8) and 16-bit (ofImage16) channels. Main thread only.
#pragma once

#include <cstdint>

#include "ofBaseDraws.h"
#include "ofPixels.h"
#include "ofTexture.h"

// Something that keeps a texture.
class ofBaseHasTexture {
 public:
  virtual ~ofBaseHasTexture() = default;
  virtual ofTexture& textureRef() = 0;
  virtual void setKeepTexture(bool keep) = 0;  // whether a texture mirrors the pixels
};

// Something that can be drawn and keeps a texture.
class ofAbstractImage : public ofBaseDraws, public ofBaseHasTexture {};

// Something that holds pixels (of any channel type).
class ofAbstractHasPixels {
 public:
  virtual ~ofAbstractHasPixels() = default;
};

// Something that holds a pixel buffer of channel type T.
template <typename T>
class ofBaseHasPixels_ : public ofAbstractHasPixels {
 public:
  virtual T* getPixels() = 0;             // the buffer's values
  virtual ofPixels_<T>& pixelsRef() = 0;  // the buffer itself
};

template <typename T>
class ofBaseImage_ : public ofAbstractImage, virtual public ofBaseHasPixels_<T> {};

// Pixel buffer with a mirroring rectangle texture. Texture internal formats by channel count:
// 3 -> GL_RGB / GL_RGB16, 4 -> GL_RGBA / GL_RGBA16, other -> GL_LUMINANCE / GL_LUMINANCE16.
template <typename T>
class ofImage_ : public ofBaseImage_<T> {
 public:
  // The first image in the process initialises the image library.
  ofImage_();
  ~ofImage_() override;

  using ofBaseDraws::draw;
  void draw(float x, float y, float z, float w, float h);  // whole image as a w x h quad at (x, y, z)
  void draw(float x, float y, float w, float h) override { draw(x, y, 0, w, h); }
  void draw(float x, float y) override { draw(x, y, 0, getWidth(), getHeight()); }
  float getHeight() const override { return static_cast<float>(height); }
  float getWidth() const override { return static_cast<float>(width); }
  // The anchor calls are forwarded to the texture when the image keeps one.
  void setAnchorFraction(float x, float y) override;
  void setAnchorPixels(float x, float y) override;
  void clearAnchor() override;

  ofTexture& textureRef() override { return texture; }
  void setKeepTexture(bool keep) override { keepTexture = keep; }
  T* getPixels() override { return pixels.getPixels(); }
  ofPixels_<T>& pixelsRef() override { return pixels; }

  // Pixels (and, when kept, a texture) for w x h of the kind; unchanged arguments do nothing.
  void allocate(int w, int h, ofImageKind kind);
  // Copies src's values (reallocating when its size or kind differ) and refreshes the texture.
  void assignPixels(const ofPixels_<T>& src);
  // Brings the size fields up to date and uploads the pixels, reallocating the texture on change.
  void refreshTexture();
  // The pixel buffer's colour at (x, y); opaque white outside the image.
  ofRgba_<T> colorAt(int x, int y) const { return pixels.colorAt(x, y); }
  bool isUsingTexture() const { return keepTexture; }

  int getBitsPerPixel() const { return bitsPerPixel; }
  ofImageKind getImageKind() const { return static_cast<ofImageKind>(kind); }

 private:
  void copySizeFromPixels();
  int textureFormat() const;  // GL internal format for the current channel count

  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int kind = IMAGE_KIND_UNDEFINED;
  ofPixels_<T> pixels;
  bool keepTexture = true;
  ofTexture texture;
};

using ofImage8 = ofImage_<unsigned char>;    // 8-bit channels
using ofImage16 = ofImage_<unsigned short>;  // 16-bit channels

extern template class ofImage_<unsigned char>;
extern template class ofImage_<unsigned short>;

// Whether the image library has been initialised (process-wide; false until the first image).
bool& ofImageLibraryGuard();
// De-initialises the image library if an image initialised it; called by the process-exit handler.
// The guard stays set afterwards.
void ofShutdownImageLibrary();
