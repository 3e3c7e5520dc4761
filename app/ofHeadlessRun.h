// The runs of the viewer that end by themselves, and the status the program ends with: --snapshot
// (in the window: once the frames asked for are shown, the window is written), --record and
// --export-ply (without a window, so that they run where there is no display), and a recording the
// sensor refuses once the window is open. This object follows their progress and decides the exit
// status; the window's run hands it to ofEndLoop, so that it comes back to the entry point from
// ofRunApplication, and the run without a window returns it from run(). Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ofRecordControls.h"
#include "ofViewerOptions.h"

class ofxOpenNI;

class ofHeadlessRun {
 public:
  // The exit statuses: 0 done; 1 the source or the write failed (one line says why); 2 the
  // recording given could not be played or the output could not be started; 128 + the signal's
  // number when an ending signal came (a recording under way is finished first).
  ofHeadlessRun(const ofViewerOptions& options, ofxOpenNI& sensor, ofRecordControls& controls);

  // Whether the run is over, and its exit status once it is.
  bool isOver() const { return status >= 0; }
  int exitStatus() const { return status; }

  // The recording could not be played although it passed the checks made before (why: OpenNI's
  // reason): one line; over with status 2.
  void recordingRefused(const std::string& why);
  // The device chosen is not there or lacks a mode asked for (line: what there is): that one line;
  // over with status 2.
  void deviceRefused(const std::string& line);
  // --snapshot, last in each draw (framesDrawn counts this one): a live device's first frame is
  // waited for (10 s); once the frames asked for are shown the window is written and its path
  // printed: over with 0, or 1 (one line) when it cannot be written or the frames never come.
  void frameDrawn(int framesDrawn);

  // Without a window: sets the sensor up, runs --record or --export-ply until it is over, finishes
  // the recording or the export and stops the sensor. The exit status.
  int run();

 private:
  void end(int exitStatus);
  bool setupSensor();
  // One turn of --record / --export-ply after the sensor's update: over when done or failed.
  void recordTurn();
  void exportTurn();
  // Whether the source's progress (frames written or shown) moved within the patience.
  bool stalled(uint64_t count, int64_t nowMs);

  ofViewerOptions options;
  ofxOpenNI& sensor;
  ofRecordControls& controls;
  int status = -1;  // -1 while the run goes on
  // The frames written (or shown) at the last check and when that count last moved, to give up on
  // a source that stalls.
  uint64_t progressCount = 0;
  int64_t progressMs = -1;
};

// --record and --export-ply: a sensor, the recorder or the export, and the run above, without a
// window. The exit status.
int ofRunWithoutWindow(const ofViewerOptions& options);
