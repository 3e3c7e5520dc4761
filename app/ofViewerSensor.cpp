#include "ofViewerSensor.h"

#include <filesystem>

#include "ofDeviceList.h"
#include "ofLog.h"
#include "ofxOpenNI.h"

bool ofSetupViewerSensor(ofxOpenNI& sensor, const ofViewerOptions& options, bool stepped, std::string* why,
                         bool* refused) {
  if (refused != nullptr) *refused = false;
  const bool playing = !options.recording.empty();
  if (playing) {
    // The user's path names a file from the current folder: the sensor, which puts relative names
    // under data/, gets it whole (the messages keep it as given).
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::absolute(options.recording, ec);
    sensor.setup(ec ? options.recording : file.string(), "", !stepped);
  } else {
    sensor.setDeviceChoice(options.device);
    sensor.setRequestedMode(ofxOpenNIStream::Depth, options.depthMode);
    sensor.setRequestedMode(ofxOpenNIStream::Image, options.colorMode);
    sensor.setRequestedMode(ofxOpenNIStream::Infra, options.infraMode);
    sensor.setup(true);
  }
  if (playing && !sensor.isPlaying()) {
    *why = sensor.getPlayerFailure();
    return false;
  }
  if (!playing && !sensor.getDeviceRefusal().empty()) {
    *why = sensor.getDeviceRefusal();
    if (refused != nullptr) *refused = true;
    return false;
  }
  sensor.setLogLevel(LOG_VERBOSE);
  // A recording's streams come on as it was made (colour where it holds colour frames, else
  // infrared); a sensor's are asked for, where there is one.
  if (!playing && sensor.isDeviceReady()) {
    sensor.addDepthGenerator();
    sensor.addImageGenerator();
    // A mode the device lacks is the user's mistake, not a device without that stream.
    if (!sensor.getModeRefusal().empty()) {
      *why = sensor.getModeRefusal();
      if (refused != nullptr) *refused = true;
      return false;
    }
  }
  if (playing) {
    sensor.setPlayerRepeat(true);
    sensor.setPlaybackOnce(options.noLoop);
    if (stepped) sensor.setPlaybackSpeed(0);
  }
  sensor.start();
  // A recording plays as it was recorded: its nodes cannot be re-registered. Depth alone has no
  // colour to register onto.
  if (!sensor.isPlaying() && sensor.isDepthOn() && sensor.isImageOn()) sensor.registerDepthToImage();
  return true;
}

bool ofRestoreViewerLiveState(ofxOpenNI& sensor, const ofViewerLiveState& state) {
  if (sensor.isPlaying() || !sensor.isDeviceReady()) return false;
  bool ok = true;
  if (state.infrared && sensor.isImageOn()) {
    ok = sensor.unregisterDepth() && ok;
    sensor.removeImageGenerator();
    if (!sensor.addInfraGenerator()) {
      sensor.addImageGenerator();
      ok = false;
    }
  }
  if (sensor.isMirrored() != state.mirror) ok = sensor.setMirror(state.mirror) && ok;
  if (sensor.isImageOn() && sensor.isDepthOn()) {
    ok = (state.registration ? sensor.registerDepthToImage() : sensor.unregisterDepth()) && ok;
  } else if (sensor.isDepthOn()) {
    ok = sensor.unregisterDepth() && ok;
  }
  return ok;
}

bool ofCheckViewerDeviceIn(const ofDeviceListing& listing, const ofViewerOptions& options, std::string* error) {
  const bool modes = options.depthModeGiven || options.colorModeGiven || options.infraModeGiven;
  if (!options.recording.empty() || (options.device.empty() && !modes)) return true;
  // Without any device there is nothing to hold a mode against: the viewer says so as it opens.
  if (options.device.empty() && listing.entries.empty()) return true;
  const ofDeviceEntry* entry = ofFindDevice(listing, options.device, error);
  if (entry == nullptr) return false;
  const struct {
    bool given;
    ofxOpenNIStream stream;
    const ofxOpenNIMode& mode;
  } asked[] = {{options.depthModeGiven, ofxOpenNIStream::Depth, options.depthMode},
               {options.colorModeGiven, ofxOpenNIStream::Image, options.colorMode},
               {options.infraModeGiven, ofxOpenNIStream::Infra, options.infraMode}};
  for (const auto& a : asked) {
    ofxOpenNIMode chosen;
    const std::vector<ofxOpenNIMode>& has = entry->modesOf(a.stream);
    if (!a.given || ofMatchMode(a.mode, has, &chosen)) continue;
    *error = std::string("the device has no ") + ofStreamWord(a.stream) + " mode " + ofModeText(a.mode) + "; it has " +
             ofModesText(has);
    return false;
  }
  return true;
}

bool ofCheckViewerDevice(const ofViewerOptions& options, std::string* error) {
  const bool modes = options.depthModeGiven || options.colorModeGiven || options.infraModeGiven;
  if (!options.recording.empty() || (options.device.empty() && !modes)) return true;
  return ofCheckViewerDeviceIn(ofListDepthDevices(true), options, error);
}
