// Writes what the window shows to an image file, of the type its name's extension names.
#pragma once

#include <string>

// The image type a file name's extension names (case aside): "PNG" (.png), "JPEG" (.jpg, .jpeg),
// "BMP" (.bmp) or "TIFF" (.tif, .tiff). Empty, with the one-line reason in *why, for any other.
std::string ofImageTypeOf(const std::string& path, std::string* why);
// Writes w x h pixels, rows bottom-up, 3 bytes a pixel in blue, green, red order, as the image type
// path's extension names; whole or not at all (a failed write leaves what was at path). Only a
// regular file (new or existing) is written. False with the one-line reason in *why.
bool ofWriteImageFile(const std::string& path, const unsigned char* bgrRows, int w, int h, std::string* why);
// Reads the w x h pixels of the buffer being drawn (call before the buffers swap) and writes them
// with ofWriteImageFile. False with the reason in *why.
bool ofSaveWindowImage(const std::string& path, int w, int h, std::string* why);
