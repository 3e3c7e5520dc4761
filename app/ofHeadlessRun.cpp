#include "ofHeadlessRun.h"

#include <csignal>
#include <cstdio>

#include "ofEndSignal.h"
#include "ofLog.h"
#include "ofUtils.h"
#include "ofViewerSensor.h"

namespace {

const char* const kLog = "depthviewer";
// A recording's frames are taken by the sensor's worker: the loop only looks at them this often (ms).
constexpr int kRecordTurnMillis = 5;

}  // namespace

ofHeadlessRun::ofHeadlessRun(const ofViewerOptions& o) : options(o) {}

bool ofHeadlessRun::setupSensor() {
  // The export's point cloud is made from the raw depth, from the first frame on. An export steps
  // the recording one frame per update so that frame K is the one written; a recording is taken
  // by the sensor's worker as the viewer shows it.
  const bool exporting = !options.exportPly.empty();
  sensor.setUseDepthRawPixels(exporting);
  std::string why;
  if (!ofSetupViewerSensor(sensor, options, exporting, &why)) {
    std::fprintf(stderr, "depthviewer: recording '%s' could not be played: %s\n", options.recording.c_str(),
                 why.c_str());
    return false;
  }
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
