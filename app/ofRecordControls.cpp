/*
 * Starts, ends and reports on recordings, point cloud exports and window captures. A recording
 * lasts as long as the recorder pointer is set: startRecording makes it the sensor's frame sink,
 * update ends it on failure, and stopRecording takes it off and tells the outcome. An export is
 * gathered on the calling thread and written by the exporter, whose callback reports the result. A
 * window capture is only a flag until draw carries it out.
 */
#include "ofRecordControls.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "ofAppRunner.h"
#include "ofBitmapFont.h"
#include "ofGraphics.h"
#include "ofPlyExport.h"
#include "ofUserResults.h"
#include "ofUtils.h"
#include "ofViewerLayout.h"
#include "ofWindowSnapshot.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecorder.h"

namespace {

// Minutes run on past an hour: 3725000 ms gives 62:05.
std::string clockText(int64_t ms) {
  const int64_t s = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof(text), "%d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
  return text;
}

}  // namespace

// The callback uses this object from the exporter's thread, so the object must outlive a write
// under way; the destructor sees to that by waiting in exit. gatherMs is atomic because both
// threads touch it.
ofRecordControls::ofRecordControls(ofxOpenNI& s)
    : sensor(s), exporter(ofWritePly, [this](const ofPlyExportWorker::Result& r) {
        // On the export's thread: the log takes lines from any thread.
        if (r.ok) {
          ofTellUser(LOG_NOTICE, "point cloud: " + r.path + " (" + std::to_string(r.points) + " points, " +
                                     std::to_string(gatherMs + r.ms) + " ms)");
        } else {
          ofTellUser(LOG_ERROR, "cannot export: " + r.why);
        }
      }) {}

ofRecordControls::~ofRecordControls() { exit(); }

std::string ofRecordControls::freshName(const std::string& extension) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
  const std::string stem = std::string("depthviewer-") + stamp;
  std::string name = stem + "." + extension;
  std::error_code ec;
  // The stamp is only as fine as a second, so another file of the same second gets -2. Given an
  // error code, exists answers false for a failed check instead of throwing, which ends the loop
  // with the name at hand.
  for (int n = 2; std::filesystem::exists(name, ec); ++n) name = stem + "-" + std::to_string(n) + "." + extension;
  return name;
}

bool ofRecordControls::setup(const ofViewerOptions& o) {
  options = o;
  return true;
}

bool ofRecordControls::isRecording() const { return recorder != nullptr; }

bool ofRecordControls::startRecording(const std::string& requested, double sourceSeconds) {
  // While a recording runs it goes on unchanged; the path and limit asked for here are ignored.
  if (recorder) return true;
  if (!sensor.isDepthOn() && !sensor.isImageOn() && !sensor.isInfraOn()) {
    ofTellUser(LOG_ERROR, "cannot record: no stream is on");
    return false;
  }
  const std::string path = requested.empty() ? freshName("oni") : requested;
  auto made = std::make_shared<ofxOpenNIRecorder>();
  made->setSourceSecondsLimit(sourceSeconds);
  std::string why;
  if (!made->start(sensor, path, options.lossless, &why)) {
    ofTellUser(LOG_ERROR, "cannot record: " + why);
    return false;
  }
  // Set only once start has succeeded, so a failed start leaves isRecording false and the sensor's
  // sink untouched.
  recorder = made;
  recordStartMs = ofElapsedMillis();
  sensor.setFrameSink(recorder);
  // A device OpenNI 2 drives is recorded losslessly whatever was asked.
  const bool lossless = options.lossless || sensor.recordsThroughRuntime();
  ofTellUser(LOG_NOTICE, "recording to " + path + (lossless ? " (colour lossless)" : ""));
  return true;
}

void ofRecordControls::stopRecording() {
  if (!recorder) return;
  // Taken off first, so the recorder is no longer the sensor's sink when stop finishes the file.
  sensor.setFrameSink(nullptr);
  std::string why;
  const bool ok = recorder->stop(&why);
  // The time the frames written span in the source's own clock, not how long the run took.
  const double seconds = recorder->sourceSecondsWritten();
  char line[512];
  std::snprintf(line, sizeof(line), "%s: %llu frames, %.2f s of the source, %llu dropped", recorder->path().c_str(),
                static_cast<unsigned long long>(recorder->framesWritten()), seconds,
                static_cast<unsigned long long>(recorder->framesDropped()));
  if (ok && recorder->framesWritten() == 0) {
    // A recording without a frame would not open: the recorder kept nothing, and what was at the
    // path is as it was.
    ofTellUser(LOG_WARNING, "recording stopped before any frame arrived: " + recorder->path() + " not kept");
  } else if (ok) {
    ofTellUser(LOG_NOTICE, std::string("recorded ") + line);
  } else if (recorder->kept()) {
    // What was written before the failure is a finished file.
    ofTellUser(LOG_ERROR, "recording stopped: " + why + "; kept " + line);
  } else {
    ofTellUser(LOG_ERROR, "recording stopped: " + why + "; nothing kept");
  }
  // Held until here because the messages above read its path and counts; after this a new
  // recording can start.
  recorder.reset();
}

void ofRecordControls::exit() {
  stopRecording();
  exporter.wait();  // a point cloud being written is finished
}

void ofRecordControls::update() {
  if (recorder && recorder->failed()) stopRecording();  // logs the reason; the viewer goes on
}

const ofxOpenNIRecorder* ofRecordControls::currentRecorder() const { return recorder.get(); }

bool ofRecordControls::waitForExport() { return exporter.wait().ok; }

bool ofRecordControls::exportCloud(const std::string& requested) {
  if (exporter.busy()) {
    ofTellUser(LOG_NOTICE, "point cloud: still writing " + exporter.path() + ", this one is skipped");
    return false;
  }
  if (!sensor.isDepthOn() || sensor.getFrameCount() == 0) {
    ofTellUser(LOG_ERROR, "no depth frame to export");
    return false;
  }
  const std::string path = requested.empty() ? freshName("ply") : requested;
  // The points are gathered here: the sensor's conversion is for this thread only. The file is
  // written meanwhile on the exporter's.
  const int64_t startMs = ofElapsedMillis();
  ofCloudPoints points;
  ofCollectCloudPoints(sensor.getDepthRawPixels(), sensor.getImagePixels(), sensor, points);
  // Stored before start, since the callback adds it to the writing time on the other thread.
  gatherMs = ofElapsedMillis() - startMs;
  exporter.start(path, std::move(points));
  // True means the write was handed over, not that it succeeded; waitForExport tells that.
  return true;
}

void ofRecordControls::toggleRecording() {
  if (recorder) {
    stopRecording();
  } else {
    startRecording("");
  }
}

void ofRecordControls::saveWindow() { captureWanted = true; }

void ofRecordControls::draw() {
  if (recorder) {
    // Counts the time since the recording started here, so it can differ from the source seconds
    // reported at the end.
    const std::string mark = "REC " + clockText(ofElapsedMillis() - recordStartMs) + "  " +
                             std::to_string(recorder->framesWritten()) + " frames";
    ofSetDrawColor(255, 0, 0);
    // Placed from the right edge by the text's width, so a longer mark grows to the left.
    ofDrawBitmapText(
        mark,
        static_cast<float>(ofWindowWidth() - ofBitmapGlyphBatch::kGlyphWidth * static_cast<int>(mark.size()) -
                           ofViewerLayout::kRecMarkRight),
        ofViewerLayout::kRecMarkTop, 0);
    ofSetDrawColor(255, 255, 255);
  }
  if (captureWanted) {
    // Cleared before saving, so a failure is reported once and not tried again on each draw.
    // Several requests before one draw give one file.
    captureWanted = false;
    const std::string path = freshName("png");
    std::string why;
    if (ofSaveWindowImage(path, ofWindowWidth(), ofWindowHeight(), &why)) {
      ofTellUser(LOG_NOTICE, "window saved: " + path);
    } else {
      ofTellUser(LOG_ERROR, "cannot save the window to " + path + ": " + why);
    }
  }
}
