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

// A recording OpenNI 2's recorder wrote from the software OpenNI 2 device (oni2-maker on the build's
// private OpenNI 2), made once per run: streams "depth", "depth+color" or "depth+ir", lossy for JPEG
// colour. Empty in a build without OpenNI 2. Its frames are consecutive frames of the scene, the
// first not always the scene's first (the device ran before the recorder started).
std::string oni2Recording(const std::string& streams, int frames, bool lossy = false);

// A fresh path in the private folder (nothing is created).
std::string freshPath(const std::string& stem);

}  // namespace sensortest
