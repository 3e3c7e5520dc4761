// Shared set-up of the sensor tests: one real window (textures need a GL context), OpenNI reading a
// module list the tests write (mock nodes, codecs, recorder; no sensor module), and recordings of the
// synthetic scene made once per run in a private folder.
#pragma once

#include <string>

#include "ofxOpenNIRecording.h"

namespace sensortest {

// The private folder of this run (created by main, removed at exit).
const std::string& tempDir();

// A recording made once per run and reused: uncompressed streams (exact values) unless compressed.
// frames: number of frames; image/infra: which streams besides depth.
const std::string& recording(int frames, bool image, bool infra, bool compressed = false);

// A fresh path in the private folder (nothing is created).
std::string freshPath(const std::string& stem);

}  // namespace sensortest
