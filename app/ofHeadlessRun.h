// The runs that draw nothing, --record and --export-ply: the sensor, its frame cycle and the
// recorder or the export, without a window, so that they run where there is no display. The run
// ends by returning its exit status to the entry point. Main thread only.
#pragma once

#include "ofRecordControls.h"
#include "ofViewerOptions.h"
#include "ofxOpenNI.h"

class ofHeadlessRun {
 public:
  explicit ofHeadlessRun(const ofViewerOptions& options);

  // Sets the sensor up, runs until the recording or the export is done and stops the sensor.
  // The exit status: 0 done; 1 the source or the write failed (one line says why); 2 the recording
  // given could not be played or the output could not be started; 128 + the signal's number when
  // an ending signal came (a recording under way is finished first).
  int run();

 private:
  // The sensor as the viewer sets it up; false (one line) when the recording cannot be played.
  bool setupSensor();
  // Turns of the loop until step gives a status or an ending signal comes.
  template <class Step>
  int loop(const char* what, Step step);

  ofViewerOptions options;
  ofxOpenNI sensor;
  ofRecordControls controls{sensor};
};
