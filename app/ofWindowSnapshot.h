// Writes what the window shows to an image file.
#pragma once

#include <string>

// Reads the w x h pixels of the buffer being drawn (call before the buffers swap) and writes them
// as a PNG file. False with a reason in *why when the file cannot be written.
bool ofSaveWindowPng(const std::string& path, int w, int h, std::string* why);
