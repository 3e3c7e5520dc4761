#include "ofViewerSensor.h"

#include <filesystem>

#include "ofLog.h"
#include "ofxOpenNI.h"

bool ofSetupViewerSensor(ofxOpenNI& sensor, const ofViewerOptions& options, bool stepped, std::string* why) {
  const bool playing = !options.recording.empty();
  if (playing) {
    // The user's path names a file from the current folder: the sensor, which puts relative names
    // under data/, gets it whole (the messages keep it as given).
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::absolute(options.recording, ec);
    sensor.setup(ec ? options.recording : file.string(), "", !stepped);
  } else {
    sensor.setup(true);
  }
  if (playing && !sensor.isPlaying()) {
    *why = sensor.getPlayerFailure();
    return false;
  }
  sensor.setLogLevel(LOG_VERBOSE);
  // A recording's streams come on as it was made (colour where it holds colour frames, else
  // infrared); a sensor's are asked for, where there is one.
  if (!playing && sensor.isDeviceReady()) {
    sensor.addDepthGenerator();
    sensor.addImageGenerator();
  }
  if (playing) {
    sensor.setPlayerRepeat(true);
    sensor.setPlaybackOnce(options.noLoop);
    if (stepped) sensor.setPlaybackSpeed(0);
  }
  sensor.start();
  // A recording plays as it was recorded: its nodes cannot be re-registered.
  if (!sensor.isPlaying()) sensor.registerDepthToImage();
  return true;
}
