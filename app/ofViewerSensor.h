// The sensor as the viewer sets it up, for the window and for the runs without one.
#pragma once

#include <string>

#include "ofViewerOptions.h"

class ofxOpenNI;

// Sets sensor up for options: the recording given, a path from the current folder as the user gave
// it (stepped: unthreaded, one frame per update, as fast as it reads), or the first device. The
// recording was checked and tried before (ofCheckViewerFiles): the sensor opens it as it is. A
// recording's streams come on as it was made; a device's depth and colour are asked for and depth
// is registered onto colour. The worker is started. False when the recording could not be played,
// with OpenNI's reason in *why.
bool ofSetupViewerSensor(ofxOpenNI& sensor, const ofViewerOptions& options, bool stepped, std::string* why);
