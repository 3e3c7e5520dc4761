// The viewer's keep-what-you-see controls: 'r' records the streams being shown to an ONI file
// (a red REC mark with the time and frames written shows meanwhile), 'p' writes the current frame's
// point cloud as PLY, 's' saves the window as PNG, each to depthviewer-<date>-<time>.<ext> in the
// current folder; and the headless runs --record and --export-ply. Main thread only.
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

  // After the sensor has started: a headless recording starts here. False when the program is
  // ending (a recording that cannot start ends a headless run with status 2).
  bool setup(const ofViewerOptions& options);
  // Once per frame after the sensor's update: ends a headless run when its time or frame has come,
  // and ends a recording whose disk failed (one line; the viewer goes on).
  void update();
  // Last in the frame's draw: the REC mark, then a window capture asked for by 's'.
  void draw();
  // 'r', 'p', 's'; true when the key was one of them.
  bool keyPressed(int key);
  // Stops a recording (finishing the file); at exit and from Esc.
  void exit();

  // 'r': starts recording to path (a fresh name when empty) or stops the recording under way.
  bool startRecording(const std::string& path);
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
  int64_t recordStartMs = 0;  // when the recording started, then when its first frame was written
  bool firstFrameWritten = false;
  bool captureWanted = false;
  int updates = 0;                   // headless export: updates run, to give up on a recording that stalls
  std::atomic<int64_t> gatherMs{0};  // the export under way: ms its points took on this thread
  ofPlyExportWorker exporter;        // writes the 'p' clouds, one at a time
};
