// The sensor as the viewer sets it up, for the window and for the runs without one.
#pragma once

#include <string>

#include "ofViewerOptions.h"

class ofxOpenNI;
struct ofDeviceListing;

// What the user changed on a live device since it was opened, so that a device opened again (the
// same options) can be brought back to it: mirror, registration wanted (it is off while infrared
// shows whatever is wanted), and infrared shown instead of colour.
struct ofViewerLiveState {
  bool mirror = false;
  bool registration = true;
  bool infrared = false;
};

// Sets sensor up for options: the recording given, a path from the current folder as the user gave
// it (stepped: unthreaded, one frame per update, as fast as it reads), or the device chosen
// (--device; the first without it). The recording was checked and tried before (ofCheckViewerFiles):
// the sensor opens it as it is. A recording's streams come on as it was made; a device's depth and
// colour are asked for at the modes given (each stream's own; infrared's for 'i') and depth is
// registered onto colour. The worker is started. Called again with the same options it opens the
// device again. False when the recording could not be played (OpenNI's reason in *why), or when
// the chosen device is not there or lacks a mode asked for (the one line in *why; *refused true).
bool ofSetupViewerSensor(ofxOpenNI& sensor, const ofViewerOptions& options, bool stepped, std::string* why,
                         bool* refused = nullptr);
// Brings a live sensor set up by ofSetupViewerSensor to state: infrared or colour, mirror, and
// registration (on only with colour and wanted). Each step that fails is logged by the sensor;
// false when one did.
bool ofRestoreViewerLiveState(ofxOpenNI& sensor, const ofViewerLiveState& state);
// Checks the device options against what the runtime lists, before any window: the chosen device is
// there and lists each mode given (an fps left out: any mode of that size). Without device options
// nothing is asked. False with the one line in *error ("the device has no depth mode 1024x768@30; it
// has 640x480@30, 320x240@30").
bool ofCheckViewerDevice(const ofViewerOptions& options, std::string* error);
// The same against a listing already made.
bool ofCheckViewerDeviceIn(const ofDeviceListing& listing, const ofViewerOptions& options, std::string* error);
