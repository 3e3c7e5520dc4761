#include "ofWindowSnapshot.h"

#include <FreeImage.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "ofAtomicFile.h"
#include "ofGraphics.h"

namespace {

struct ImageType {
  const char* extension;
  const char* name;
  FREE_IMAGE_FORMAT format;
  int flags;
};

// clang-format off
const ImageType kImageTypes[] = {
    {".png",  "PNG",  FIF_PNG,  PNG_DEFAULT},
    {".jpg",  "JPEG", FIF_JPEG, JPEG_DEFAULT},
    {".jpeg", "JPEG", FIF_JPEG, JPEG_DEFAULT},
    {".bmp",  "BMP",  FIF_BMP,  BMP_DEFAULT},
    {".tif",  "TIFF", FIF_TIFF, TIFF_DEFAULT},
    {".tiff", "TIFF", FIF_TIFF, TIFF_DEFAULT},
};
// clang-format on

const ImageType* typeOf(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const ImageType& t : kImageTypes) {
    if (ext == t.extension) return &t;
  }
  return nullptr;
}

}  // namespace

std::string ofImageTypeOf(const std::string& path, std::string* why) {
  if (const ImageType* t = typeOf(path)) return t->name;
  const std::string ext = std::filesystem::path(path).extension().string();
  *why = "'" + path + "': " +
         (ext.empty() ? std::string("the name has no image type extension")
                      : "'" + ext + "' is not an image type the viewer writes") +
         " (.png, .jpg, .bmp or .tif)";
  return std::string();
}

bool ofWriteImageFile(const std::string& path, const unsigned char* bgrRows, int w, int h, std::string* why) {
  const ImageType* type = typeOf(path);
  if (type == nullptr) {
    ofImageTypeOf(path, why);
    return false;
  }
  if (w <= 0 || h <= 0) {
    *why = "the window has no pixels";
    return false;
  }
  // The reason a write failed is not told apart: "could not be written" is what the user acts on.
  const std::string unwritten = std::string("the ") + type->name + " could not be written";
  ofAtomicFile file;
  std::string reason;
  if (!file.open(path, &reason)) {
    *why = unwritten;
    return false;
  }
  // Encoded in memory, then written by us: the image library's own file writing does not say when
  // the disk took fewer bytes than it was given.
  FIBITMAP* image = FreeImage_ConvertFromRawBits(const_cast<BYTE*>(bgrRows), w, h, w * 3, 24, FI_RGBA_RED_MASK,
                                                 FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
  if (image == nullptr) {
    *why = "the image library could not take the pixels";
    return false;
  }
  FIMEMORY* memory = FreeImage_OpenMemory();
  BYTE* bytes = nullptr;
  DWORD size = 0;
  const bool encoded = memory != nullptr && FreeImage_SaveToMemory(type->format, image, memory, type->flags) &&
                       FreeImage_AcquireMemory(memory, &bytes, &size) && size > 0;
  FreeImage_Unload(image);
  bool ok = encoded;
  if (!encoded) {
    *why = std::string("the ") + type->name + " could not be made";
  } else {
    ok = file.write(bytes, size, &reason) && file.commit(&reason);
    if (!ok) *why = unwritten;
  }
  if (memory != nullptr) FreeImage_CloseMemory(memory);
  return ok;
}

bool ofSaveWindowImage(const std::string& path, int w, int h, std::string* why) {
  if (w <= 0 || h <= 0) {
    *why = "the window has no pixels";
    return false;
  }
  // Rows bottom-up in blue, green, red order: FreeImage's own layout for 24-bit images here.
  std::vector<unsigned char> bits(static_cast<std::size_t>(w) * 3 * h);
  ofReadWindowPixelsBgr(w, h, bits.data());
  return ofWriteImageFile(path, bits.data(), w, h, why);
}
