// The application interface's non-trivial defaults: the sound hooks' forwarding.
#include "ofBaseApp.h"

void ofBaseSoundInput::audioIn(float* input, int bufferSize, int nChannels) {
  audioReceived(input, bufferSize, nChannels);
}

void ofBaseSoundInput::audioIn(float* input, int bufferSize, int nChannels, int /*deviceId*/, long long /*tickCount*/) {
  audioIn(input, bufferSize, nChannels);
}

void ofBaseSoundInput::audioReceived(float* /*input*/, int /*bufferSize*/, int /*nChannels*/) {}

void ofBaseSoundOutput::audioOut(float* output, int bufferSize, int nChannels) {
  audioRequested(output, bufferSize, nChannels);
}

void ofBaseSoundOutput::audioOut(float* output, int bufferSize, int nChannels, int /*deviceId*/,
                                 long long /*tickCount*/) {
  audioOut(output, bufferSize, nChannels);
}

void ofBaseSoundOutput::audioRequested(float* /*output*/, int /*bufferSize*/, int /*nChannels*/) {}

ofBaseApp::ofBaseApp() : mouseX(0), mouseY(0) {}
