#include "ofHeadlessRun.h"

#include <csignal>
#include <cstdio>

#include "ofEndSignal.h"
#include "ofLog.h"
#include "ofUtils.h"

namespace {

const char* const kLog = "depthviewer";
// A recording's frames are taken by the sensor's worker: the loop only looks at them this often (ms).
constexpr int kRecordTurnMillis = 5;

}  // namespace

ofHeadlessRun::ofHeadlessRun(const ofViewerOptions& o) : options(o) {}

bool ofHeadlessRun::setupSensor() {
  const bool playing = !options.recording.empty();
  const bool exporting = !options.exportPly.empty();
  // The export's point cloud is made from the raw depth, from the first frame on.
  sensor.setUseDepthRawPixels(exporting);
  // An export steps the recording one frame per update so that frame K is the one written; a
  // recording is taken by the sensor's worker as the viewer shows it.
  if (playing) {
    sensor.setup(options.recording, "", !exporting);
  } else {
    sensor.setup(true);
  }
  if (playing && !sensor.isPlaying()) {
    std::fprintf(stderr, "depthviewer: recording '%s' could not be played by OpenNI\n", options.recording.c_str());
    return false;
  }
  sensor.setLogLevel(LOG_VERBOSE);
  sensor.addDepthGenerator();
  // A recording may have turned infrared on already (its colour stream holds no frame).
  if (!sensor.isInfraOn()) sensor.addImageGenerator();
  if (playing && !sensor.isImageOn()) sensor.addInfraGenerator();  // a recording with infrared only
  if (playing) {
    sensor.setPlayerRepeat(true);
    sensor.setPlaybackOnce(options.noLoop);
    if (exporting) sensor.setPlaybackSpeed(0);
  }
  sensor.start();
  if (!sensor.isPlaying()) sensor.registerDepthToImage();
  return true;
}

template <class Step>
int ofHeadlessRun::loop(const char* what, Step step) {
  for (;;) {
    if (const int signo = ofEndSignal()) {
      ofLogNotice(kLog) << what << ": " << ofEndSignalName(signo) << ": ending";
      controls.exit();  // finishes a recording under way
      return ofEndSignalStatus(signo);
    }
    const uint64_t before = sensor.getFrameCount();
    sensor.update();
    const int status = step();
    if (status >= 0) return status;
    // An export runs the frame cycle itself: it goes on at once while frames come.
    if (!options.record.empty() || sensor.getFrameCount() == before) ofSleepMillis(kRecordTurnMillis);
  }
}

int ofHeadlessRun::run() {
  // Console write errors are ignored: a log reader that went away must not end the run.
  std::signal(SIGPIPE, SIG_IGN);
  ofSetLogThreshold(LOG_VERBOSE);
  int status = 2;
  if (setupSensor()) {
    controls.setup(options);
    if (!options.record.empty()) {
      if (controls.startRecording(options.record, options.seconds)) {
        status = loop("record", [this] { return controls.headlessRecordUpdate(); });
      }
    } else {
      status = loop("export", [this] { return controls.headlessExportUpdate(); });
    }
  }
  controls.exit();
  sensor.stop();
  return status;
}
