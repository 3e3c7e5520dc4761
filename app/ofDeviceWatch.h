// The viewer's watch over its live device: when the device stops delivering (an unplug), the
// window says so with a standing message, a recording under way is finished, and the device is
// looked for again about once a second on a thread of its own (drawing and keys go on meanwhile).
// When the same device is back, the sensor is opened on it again through the viewer's set-up (the
// same options: the same modes; that device, by its serial), brought back to the state the user had
// set (colour or infrared, mirror, registration), and the window says so. Main thread
// only (the looking runs on the searcher's thread).
#pragma once

#include <cstdint>
#include <string>

#include "ofDeviceSearch.h"
#include "ofViewerOptions.h"
#include "ofViewerSensor.h"

class ofxOpenNI;
class ofRecordControls;
class ofScreenMessages;

class ofDeviceWatch {
 public:
  static constexpr int kSearchPeriodMs = 1000;
  static constexpr const char* kTopic = "device";  // the standing message's topic

  // live: the state the user sets with the keys (the owner keeps it up to date).
  ofDeviceWatch(ofxOpenNI& sensor, ofRecordControls& controls, ofScreenMessages& messages,
                const ofViewerLiveState& live);

  // After the sensor's first set-up: watches a live device (not a recording, nor a snapshot's run).
  void setup(const ofViewerOptions& options);
  // Once per update, after the sensor's: notices the device going and coming back. True when the
  // sensor was opened again this turn (its frames start over).
  bool update();
  // Stops looking (the thread is joined); at exit, before the sensor stops.
  void exit();

  bool isLooking() const { return looking; }
  // How long the last reopen held the main thread (ms); -1 before the first.
  int64_t lastReopenMs() const { return reopenMs; }

 private:
  void deviceGone();
  // Finishes a recording under way, said in the log and the window with why.
  void endRecording(const std::string& why);
  bool reopen(const ofFoundDevice& found);
  std::string deviceText() const;  // the device's name, and its serial where it has one

  ofxOpenNI& sensor;
  ofRecordControls& controls;
  ofScreenMessages& messages;
  ofViewerOptions options;
  bool watching = false;  // a live device is open
  bool looking = false;   // it went away and is looked for
  std::string name, serial;
  const ofViewerLiveState& live;
  ofViewerLiveState liveAtGone;  // what it showed when it went
  int64_t reopenMs = -1;
  ofDeviceSearcher searcher;
};
