// The application interface: the sound hooks and the operations the runner calls each frame and
// for each input event. Every operation does nothing by default.
#pragma once

#include "ofEvents.h"

// Audio input hooks (nothing in the system calls them).
class ofBaseSoundInput {
 public:
  virtual ~ofBaseSoundInput() = default;
  // Forwards to audioReceived.
  virtual void audioIn(float* input, int bufferSize, int nChannels);
  // Forwards to the three-argument form.
  virtual void audioIn(float* input, int bufferSize, int nChannels, int deviceId, long long tickCount);
  // Legacy form; does nothing.
  virtual void audioReceived(float* input, int bufferSize, int nChannels);
};

// Audio output hooks (nothing in the system calls them).
class ofBaseSoundOutput {
 public:
  virtual ~ofBaseSoundOutput() = default;
  // Forwards to audioRequested.
  virtual void audioOut(float* output, int bufferSize, int nChannels);
  // Forwards to the three-argument form.
  virtual void audioOut(float* output, int bufferSize, int nChannels, int deviceId, long long tickCount);
  // Legacy form; does nothing.
  virtual void audioRequested(float* output, int bufferSize, int nChannels);
};

// Base of every application. Main thread only.
class ofBaseApp : public ofBaseSoundInput, public ofBaseSoundOutput {
 public:
  ofBaseApp();
  ~ofBaseApp() override = default;

  virtual void setup() {}
  virtual void update() {}
  virtual void draw() {}
  virtual void exit() {}
  virtual void windowResized(int /*w*/, int /*h*/) {}
  virtual void keyPressed(int /*key*/) {}
  virtual void keyReleased(int /*key*/) {}
  virtual void mouseMoved(int /*x*/, int /*y*/) {}
  virtual void mouseDragged(int /*x*/, int /*y*/, int /*button*/) {}
  virtual void mousePressed(int /*x*/, int /*y*/, int /*button*/) {}
  virtual void mouseReleased(int /*x*/, int /*y*/, int /*button*/) {}
  virtual void mouseReleased() {}  // called right after the three-argument form
  virtual void dragEvent(ofDragInfo /*info*/) {}
  virtual void gotMessage(ofMessage /*message*/) {}
  virtual void windowEntry(int /*state*/) {}  // 0 left, 1 entered

  int mouseX;  // last mouse position seen by a mouse dispatch, window pixels
  int mouseY;
};
