// The viewer's command line: nothing (the sensor), a recording to play, a snapshot to write, the
// device list, or usage. Parsing only; files are checked separately, before any window opens.
#pragma once

#include <string>
#include <vector>

#include "ofCloudStyle.h"
#include "ofViewerLevers.h"
#include "ofxOpenNIStream.h"

struct ofViewerOptions {
  enum Action { RUN, HELP, VERSION, LIST_DEVICES, BAD };
  Action action = RUN;
  std::string recording;  // ONI file to play instead of a device; empty: the first device
  std::string snapshot;   // image (type by extension) to write after `frames` frames, then exit; empty: run until Esc
  int frames = 30;        // frames drawn (or, with a recording, frames of it shown) before a snapshot
  bool framesGiven = false;  // --frames was given (else `frames` is the default)
  std::string record;        // ONI file to record `seconds` seconds to, then exit; empty: no headless recording
  int seconds = 0;           // --record: seconds to record
  bool lossless = false;     // recordings keep colour uncompressed (--record and the 'r' key)
  std::string exportPly;     // PLY file to write frame `frames` of the recording to, then exit
  bool noLoop = false;       // --no-loop: a recording plays once and holds its last frame
  ofViewerLevers levers;     // --dev-off: economies switched off (developers and tests)
  bool devDrag = false;      // --dev-drag: the camera swings along a fixed path every frame (benchmarks)
  ofCloudStyle cloud;        // --step, --point-size, --colours: how the cloud starts
  std::string error;         // BAD: the one line that says what is wrong
  // --software-sensor: OpenNI finds the software sensor instead of plugged-in devices.
  bool softwareSensor = false;
  // --device N|SERIAL: the device to open (its place in --list-devices, from 1, or its serial);
  // empty: the first.
  std::string device;
  // --depth-mode, --color-mode, --ir-mode WxH[@FPS]: the live streams' modes (fps 0: the first
  // mode of that size the device lists), and whether each was given.
  ofxOpenNIMode depthMode, colorMode, infraMode;
  bool depthModeGiven = false, colorModeGiven = false, infraModeGiven = false;
};

// A mode as the command line writes it: WIDTHxHEIGHT, then optionally @FPS ("320x240@60",
// "1280x1024"; fps 0 when left out). False for anything else.
bool ofParseModeText(const std::string& text, ofxOpenNIMode* mode);

// Reads the arguments after the program name.
ofViewerOptions ofParseViewerCommandLine(const std::vector<std::string>& args);
// Usage text, several lines, ending in a newline.
std::string ofViewerUsage(const std::string& program);
// Checks the files named on the command line: the recording exists, is a readable regular file and
// passes the recording guard and the probe (ofVetRecording); each output can be written (ofCheckOutputPath) and a
// snapshot's name has an image type's extension. False with the one line in *error.
bool ofCheckViewerFiles(const ofViewerOptions& options, std::string* error);
// An output file can be made at path: its folder exists and is writable, path is nothing or a
// regular file, and not the same file as input (the recording being read; empty: none), under any
// name. False with the one line in *why.
bool ofCheckOutputPath(const std::string& path, std::string* why, const std::string& input = std::string());
