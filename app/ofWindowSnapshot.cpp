#include "ofWindowSnapshot.h"

#include <FreeImage.h>
#include <GL/glew.h>

#include <vector>

bool ofSaveWindowPng(const std::string& path, int w, int h, std::string* why) {
  if (w <= 0 || h <= 0) {
    *why = "the window has no pixels";
    return false;
  }
  // Rows bottom-up in blue, green, red order: FreeImage's own layout for 24-bit images here.
  const int pitch = w * 3;
  std::vector<unsigned char> bits(static_cast<std::size_t>(pitch) * h);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, bits.data());
  FIBITMAP* image = FreeImage_ConvertFromRawBits(bits.data(), w, h, pitch, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                                 FI_RGBA_BLUE_MASK, FALSE);
  if (image == nullptr) {
    *why = "the image library could not take the pixels";
    return false;
  }
  const bool saved = FreeImage_Save(FIF_PNG, image, path.c_str(), PNG_DEFAULT) != 0;
  FreeImage_Unload(image);
  if (!saved) *why = "the PNG could not be written";
  return saved;
}
