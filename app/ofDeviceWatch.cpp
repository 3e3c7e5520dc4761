#include "ofDeviceWatch.h"

#include <chrono>

#include "ofLog.h"
#include "ofRecordControls.h"
#include "ofScreenMessages.h"
#include "ofUtils.h"
#include "ofViewerSensor.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecorder.h"

namespace {

const char* const kLog = "depthviewer";

int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ofDeviceWatch::ofDeviceWatch(ofxOpenNI& s, ofRecordControls& c, ofScreenMessages& m, const ofViewerLiveState& l)
    : sensor(s), controls(c), messages(m), live(l) {}

void ofDeviceWatch::setup(const ofViewerOptions& o) {
  options = o;
  // A snapshot of a live device ends when it goes (the run says why): nothing to wait for.
  watching = options.recording.empty() && options.snapshot.empty() && !sensor.isPlaying() && sensor.isDeviceReady();
  if (!watching) return;
  name = sensor.getDeviceName();
  serial = sensor.getDeviceSerial();
}

std::string ofDeviceWatch::deviceText() const {
  const std::string shown = name.empty() ? std::string("the device") : name;
  return serial.empty() ? shown : shown + " (" + serial + ")";
}

bool ofDeviceWatch::update() {
  if (!watching) return false;
  if (!looking) {
    if (sensor.isDeviceGone()) deviceGone();
    return false;
  }
  ofFoundDevice found;
  if (!searcher.found(&found)) return false;
  searcher.end();
  return reopen(found);
}

void ofDeviceWatch::deviceGone() {
  looking = true;
  liveAtGone = live;
  endRecording("the device stopped delivering");
  const std::string text = deviceText() + " stopped delivering frames: looking for it again";
  messages.setStanding(kTopic, text);
  ofLogNotice(kLog) << text << " (about once a second)";
  searcher.begin(serial, name, kSearchPeriodMs);
}

void ofDeviceWatch::endRecording(const std::string& why) {
  // A recording ends with the frames it has: the file is finished and plays.
  const ofxOpenNIRecorder* recorder = controls.currentRecorder();
  if (recorder == nullptr) return;
  const std::string path = recorder->path();
  const bool framed = recorder->framesWritten() > 0;
  controls.stopRecording();  // logs what was written
  const std::string text = "recording ended: " + why + "; " + (framed ? path + " is finished" : "nothing was recorded");
  ofLogNotice(kLog) << text;
  messages.post(text, ofElapsedMillis());
}

bool ofDeviceWatch::reopen(const ofFoundDevice& found) {
  // One started while the device was away has no frame, and its nodes are the ones let go here.
  endRecording("the device is opened again");
  const int64_t start = nowMicros();
  sensor.stop();
  // The device that went, by its serial: a place in the list may be another device's by now.
  ofViewerOptions again = options;
  if (!serial.empty()) again.device = serial;
  std::string why;
  const bool setUp = ofSetupViewerSensor(sensor, again, false, &why);
  const bool opened =
      setUp && sensor.isDeviceReady() && (sensor.isDepthOn() || sensor.isImageOn() || sensor.isInfraOn());
  const bool restored = opened && ofRestoreViewerLiveState(sensor, liveAtGone);
  reopenMs = (nowMicros() - start + 500) / 1000;
  if (!opened) {
    // Gone again between the search and the reopen: look on.
    ofLogNotice(kLog) << found.name << " was found but could not be opened again: still looking";
    searcher.begin(serial, name, kSearchPeriodMs);
    return true;
  }
  looking = false;
  if (!found.serial.empty()) serial = found.serial;
  messages.setStanding(kTopic, "");
  const std::string text = deviceText() + " is back";
  ofLogNotice(kLog) << text << ": opened again in " << reopenMs << " ms"
                    << (restored ? "" : ", not quite as it was (see above)");
  messages.post(text, ofElapsedMillis());
  return true;
}

void ofDeviceWatch::exit() {
  searcher.end();
  looking = false;
}
