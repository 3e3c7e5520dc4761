// What the sensor's frame cycle hands its frames to before converting them (the recorder).
#pragma once

#include "ofxOpenNIHandles.h"

class ofxOpenNIFrameSink {
 public:
  virtual ~ofxOpenNIFrameSink() = default;
  // Called by the thread that runs the sensor's frame cycle (its worker, or the main thread when
  // unthreaded) each time it has taken frames of one moment from its nodes; null for a stream
  // that is off. The nodes' data is valid during the call only. Must be quick: copy, don't work.
  virtual void onFrames(XnNodeHandle depth, XnNodeHandle image, XnNodeHandle infra) = 0;
};
