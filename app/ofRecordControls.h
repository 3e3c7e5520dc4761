// The viewer's keep-what-you-see controls: 'r' records the streams being shown to an ONI file
// (a red REC mark with the time and frames written shows meanwhile), 'p' writes the current frame's
// point cloud as PLY, 's' saves the window as PNG, each to depthviewer-<date>-<time>.<ext> in the
// current folder; and the steps of the runs without a window, --record and --export-ply. Main
// thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ofPlyExport.h"
#include "ofViewerOptions.h"

class ofxOpenNI;
class ofxOpenNIRecorder;

class ofRecordControls {
 public:
  explicit ofRecordControls(ofxOpenNI& sensor);
  ~ofRecordControls();

  // Takes the options (--lossless). True.
  bool setup(const ofViewerOptions& options);
  // Once per frame after the sensor's update: ends a recording whose disk failed (one line; the
  // viewer goes on).
  void update();
  // --record, once per turn of the run after the sensor's update: -1 while it goes on; else the
  // recording is finished and this is the run's exit status: 0 when the seconds of the source asked
  // for are written, 1 when the recording or the source failed (one line says why).
  int headlessRecordUpdate();
  // --export-ply, once per turn after the sensor's update: -1 while frame K has not come; else the
  // exit status: 0 written, 1 not (one line says why).
  int headlessExportUpdate();
  // Last in the frame's draw: the REC mark, then a window capture asked for by 's'.
  void draw();
  // 'r': starts a recording to a fresh name, or stops the one under way.
  void toggleRecording();
  // 's': the window is saved to a fresh name at the end of the next draw.
  void saveWindow();
  // Stops a recording (finishing the file); at exit and from Esc.
  void exit();

  // Starts recording to path (a fresh name when empty); with sourceSeconds > 0 the recording
  // takes that many seconds of the source's time and no more. False with one logged line.
  bool startRecording(const std::string& path, double sourceSeconds = 0);
  void stopRecording();
  bool isRecording() const;
  // 'p': the current frame's cloud to path (a fresh name when empty). The points are gathered here
  // and written on a thread of its own, which logs the outcome; while one is being written another
  // is refused with a line. The headless export waits for its file. False with one logged line.
  bool exportCloud(const std::string& path);

  // depthviewer-<date>-<time>.<extension> in the current folder, with -2, -3, ... when taken.
  static std::string freshName(const std::string& extension);

 private:
  ofxOpenNI& sensor;
  ofViewerOptions options;
  std::shared_ptr<ofxOpenNIRecorder> recorder;
  int64_t recordStartMs = 0;  // when the recording started (the REC mark's clock)
  bool captureWanted = false;
  std::atomic<int64_t> gatherMs{0};  // the export under way: ms its points took on this thread
  ofPlyExportWorker exporter;        // writes the 'p' clouds, one at a time
  // Headless runs: the frames written (or shown) at the last check and when that count last moved,
  // to give up on a source that stalls.
  uint64_t progressCount = 0;
  int64_t progressMs = -1;
};
