// A recording's progress bar: a band along the bottom of the window, above the information line,
// filled up to the frame shown; a click on it goes to the frame under the pointer, and a drag that
// started on it follows the pointer. Each frame owns an equal share of the bar's width, frame 1 at
// the left. Shown only while a recording plays. Main thread only.
#pragma once

#include <cstdint>

#include "ofRectangle.h"

class ofxOpenNI;

class ofProgressBar {
 public:
  // Where the bar lies in a window of that size (window pixels, y down).
  static ofRectangle area(int windowWidth, int windowHeight, bool infoLineShown);
  // The frame (1..frames) whose share of the bar holds window column x; 0 without frames.
  static uint32_t frameAt(float x, const ofRectangle& bar, uint32_t frames);

  // Whether the bar shows for this source: a recording of more than one frame.
  static bool shows(const ofxOpenNI& sensor);

  // A press: on the bar with the left button, goes to the frame under it and starts a drag (true:
  // the press was the bar's).
  bool press(int x, int y, int button, const ofRectangle& bar, ofxOpenNI& sensor);
  // While a drag that started on the bar is held: goes to the frame under the pointer.
  void drag(int x, const ofRectangle& bar, ofxOpenNI& sensor);
  void release() { dragging = false; }
  bool isDragging() const { return dragging; }

  // Draws the bar for the frame shown.
  static void draw(const ofRectangle& bar, uint32_t frame, uint32_t frames);

 private:
  bool seek(int x, const ofRectangle& bar, ofxOpenNI& sensor);
  bool dragging = false;
  uint32_t lastAsked = 0;  // the frame the last seek asked for
};
