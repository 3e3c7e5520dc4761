#include "ofHeadlessRun.h"

#include <csignal>
#include <cstdio>

#include "ofAppRunner.h"
#include "ofEndSignal.h"
#include "ofLog.h"
#include "ofUtils.h"
#include "ofViewerSensor.h"
#include "ofWindowSnapshot.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecorder.h"

namespace {

const char* const kLog = "depthviewer";
// A recording's frames are taken by the sensor's worker: the loop only looks at them this often (ms).
constexpr int kRecordTurnMillis = 5;
// A run without a window whose source delivers no (further) frame gives up after this long (ms).
constexpr int64_t kStallPatienceMs = 10000;
// A snapshot of a recording that delivers no frames gives up after this many frames beyond N.
constexpr int kSnapshotPatience = 600;
// A snapshot of a live device waits this long for its first frame (ms), then gives up.
constexpr int64_t kFirstFramePatienceMs = 10000;

}  // namespace

ofHeadlessRun::ofHeadlessRun(const ofViewerOptions& o, ofxOpenNI& s, ofRecordControls& c)
    : options(o), sensor(s), controls(c) {}

void ofHeadlessRun::end(int exitStatus) {
  if (!isOver()) status = exitStatus;
}

void ofHeadlessRun::recordingRefused(const std::string& why) {
  std::fprintf(stderr, "depthviewer: recording '%s' could not be played: %s\n", options.recording.c_str(), why.c_str());
  end(2);
}

void ofHeadlessRun::deviceRefused(const std::string& line) {
  std::fprintf(stderr, "depthviewer: %s\n", line.c_str());
  end(2);
}

void ofHeadlessRun::frameDrawn(int drawn) {
  if (options.snapshot.empty() || isOver()) return;
  const bool fromRecording = !options.recording.empty();
  const int shown = fromRecording ? static_cast<int>(sensor.getFrameCount()) : drawn;
  // A live device's picture is what the snapshot is for: it waits for the first frame (a device
  // can be slow to start), and fails rather than write the grid alone. Without a device, the grid
  // is all there is to show.
  const bool live =
      !fromRecording && sensor.isDeviceReady() && (sensor.isDepthOn() || sensor.isImageOn() || sensor.isInfraOn());
  if (live && sensor.getFrameCount() == 0) {
    const char* why = sensor.isDeviceGone() ? "the device stopped delivering frames before the first"
                      : ofElapsedMillis() >= kFirstFramePatienceMs ? "no frame came from the device in 10 s"
                                                                   : nullptr;
    if (why != nullptr) {
      ofLogError(kLog) << "snapshot: " << why;
      end(1);
    }
    return;
  }
  if (shown < options.frames) {
    if (fromRecording && drawn >= options.frames + kSnapshotPatience) {
      ofLogError(kLog) << "snapshot: only " << shown << " of " << options.frames << " frames of the recording arrived";
      end(1);
    }
    return;
  }
  std::string why;
  if (!ofSaveWindowImage(options.snapshot, ofWindowWidth(), ofWindowHeight(), &why)) {
    ofLogError(kLog) << "snapshot " << options.snapshot << ": " << why;
    end(1);
    return;
  }
  std::printf("snapshot: %s\n", options.snapshot.c_str());
  std::fflush(stdout);
  end(0);
}

bool ofHeadlessRun::setupSensor() {
  // The export's point cloud is made from the raw depth, from the first frame on. An export steps
  // the recording one frame per update so that frame K is the one written; a recording is taken
  // by the sensor's worker as the viewer shows it.
  const bool exporting = !options.exportPly.empty();
  sensor.setUseDepthRawPixels(exporting);
  std::string why;
  bool refused = false;
  if (!ofSetupViewerSensor(sensor, options, exporting, &why, &refused)) {
    if (refused) {
      deviceRefused(why);
    } else {
      recordingRefused(why);
    }
    return false;
  }
  return true;
}

bool ofHeadlessRun::stalled(uint64_t count, int64_t nowMs) {
  if (progressMs < 0 || count != progressCount) {
    progressCount = count;
    progressMs = nowMs;
  }
  return nowMs - progressMs >= kStallPatienceMs;
}

void ofHeadlessRun::recordTurn() {
  const ofxOpenNIRecorder* recorder = controls.currentRecorder();
  if (recorder == nullptr) {
    end(1);
    return;
  }
  const bool stall = stalled(recorder->framesWritten(), ofElapsedMillis());
  if (recorder->failed()) {
    controls.stopRecording();  // logs the reason
    end(1);
    return;
  }
  if (recorder->limitReached()) {
    controls.stopRecording();
    end(0);
    return;
  }
  char why[160] = "";
  if (sensor.isDeviceGone()) {
    std::snprintf(why, sizeof(why), "the device stopped delivering frames after %.2f s of %d",
                  recorder->sourceSecondsWritten(), options.seconds);
  } else if (sensor.isPlaybackAtEnd()) {
    std::snprintf(why, sizeof(why), "the recording ended after %.2f s of %d", recorder->sourceSecondsWritten(),
                  options.seconds);
  } else if (stall) {
    if (recorder->framesWritten() == 0) {
      std::snprintf(why, sizeof(why), "no frame arrived in %d s", static_cast<int>(kStallPatienceMs / 1000));
    } else {
      std::snprintf(why, sizeof(why), "no frame arrived for %d s, after %.2f s of %d",
                    static_cast<int>(kStallPatienceMs / 1000), recorder->sourceSecondsWritten(), options.seconds);
    }
  }
  if (why[0] == '\0') return;
  ofLogError(kLog) << "record: " << why;
  controls.stopRecording();  // what was written is kept, and plays
  end(1);
}

void ofHeadlessRun::exportTurn() {
  const uint64_t shown = sensor.getFrameCount();
  const bool stall = stalled(shown, ofElapsedMillis());
  if (shown >= static_cast<uint64_t>(options.frames)) {
    // The status is the file's: the export is waited for.
    end(controls.exportCloud(options.exportPly) && controls.waitForExport() ? 0 : 1);
  } else if (stall) {
    ofLogError(kLog) << "export: only " << shown << " of " << options.frames << " frames of the recording arrived";
    end(1);
  }
}

int ofHeadlessRun::run() {
  // Console write errors are ignored: a log reader that went away must not end the run.
  std::signal(SIGPIPE, SIG_IGN);
  ofSetLogThreshold(LOG_VERBOSE);
  const bool recording = !options.record.empty();
  if (setupSensor()) {
    controls.setup(options);
    if (recording && !controls.startRecording(options.record, options.seconds)) end(2);
    while (!isOver()) {
      if (const int signo = ofEndSignal()) {
        ofLogNotice(kLog) << (recording ? "record" : "export") << ": " << ofEndSignalName(signo) << ": ending";
        controls.exit();  // finishes a recording under way
        end(ofEndSignalStatus(signo));
        break;
      }
      const uint64_t before = sensor.getFrameCount();
      sensor.update();
      if (recording) {
        recordTurn();
      } else {
        exportTurn();
      }
      // An export runs the frame cycle itself: it goes on at once while frames come.
      if (!isOver() && (recording || sensor.getFrameCount() == before)) ofSleepMillis(kRecordTurnMillis);
    }
  }
  controls.exit();
  sensor.stop();
  return status;
}

int ofRunWithoutWindow(const ofViewerOptions& options) {
  ofxOpenNI sensor;
  ofRecordControls controls(sensor);
  return ofHeadlessRun(options, sensor, controls).run();
}
