// Checks of sensor buffers against the synthetic scene: which frame a buffer holds (from its
// stamp) and whether every pixel is that frame's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ofPixels.h"
#include "ofSyntheticScene.h"
#include "ofxOpenNI.h"

namespace sensortest {

// The frame a buffer holds according to its stamp, or -1 when the stamp pixels disagree (a mix).
int frameOfRaw(const ofPixels16& raw);
int frameOfColor(const ofPixels& image);
// The infrared byte only keeps bits 2..9 of the stamp: the frame is the one of the candidates whose
// whole first row matches, or -1.
int frameOfInfra(const ofPixels& image, int frames);

// Empty when every pixel is the scene's at that frame; otherwise the first difference. With a row
// step above 1 only every step-th row is compared, plus the last (stamped) row.
std::string diffRaw(const ofPixels16& raw, int frame, int rowStep = 1);
std::string diffColoredDepth(const ofPixels& depth, int frame, int maxDepth, int rowStep = 1);
std::string diffColor(const ofPixels& image, int frame, int rowStep = 1);
std::string diffInfra(const ofPixels& image, int frame, int rowStep = 1);

// Lines of text captured from standard output, without their line breaks.
std::vector<std::string> consoleLines(const std::string& captured);

// Updates a sensor until update() has taken a new frame: at most `tries` updates unthreaded; a
// threaded sensor is polled every millisecond for up to 30 s.
bool updateUntilFrame(ofxOpenNI& sensor, int tries = 200);

}  // namespace sensortest
