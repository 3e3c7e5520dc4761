// The viewer's keep-what-you-see controls: 'r' records the streams being shown to an ONI file
// (a red REC mark with the time and frames written shows meanwhile), 'p' writes the current frame's
// point cloud as PLY, 's' saves the window as PNG, each to depthviewer-<date>-<time>.<ext> in the
// current folder. The runs without a window (--record, --export-ply) use them too. Main thread
// only.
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
  // The recording under way (its progress, for a run that records until done); null when none.
  const ofxOpenNIRecorder* currentRecorder() const;
  // 'p': the current frame's cloud to path (a fresh name when empty). The points are gathered here
  // and written on a thread of its own, which logs the outcome; while one is being written another
  // is refused with a line. False with one logged line.
  bool exportCloud(const std::string& path);
  // Waits for the point cloud being written; whether it was written.
  bool waitForExport();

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
};
