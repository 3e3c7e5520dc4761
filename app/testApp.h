// The viewer application: the sensor's depth and colour streams (or a recording of them) as a
// coloured point cloud under an orbit camera, above a floor grid with axes, with three thumbnails
// (depth picture, raw depth, colour picture) in the top-left corner. Main thread only.
#pragma once

#include "ofBaseApp.h"
#include "ofCloudStyle.h"
#include "ofDepthLegend.h"
#include "ofDeviceWatch.h"
#include "ofDrawTally.h"
#include "ofEasyCam.h"
#include "ofGpuCloud.h"
#include "ofHeadlessRun.h"
#include "ofHelpOverlay.h"
#include "ofImage.h"
#include "ofInfoLine.h"
#include "ofPlaybackKeys.h"
#include "ofPointCloud.h"
#include "ofPointRenderer.h"
#include "ofProgressBar.h"
#include "ofRecordControls.h"
#include "ofRedrawWatch.h"
#include "ofScreenMessages.h"
#include "ofShownPicture.h"
#include "ofThumbnails.h"
#include "ofViewerCamera.h"
#include "ofViewerDrawing.h"
#include "ofViewerLevers.h"
#include "ofViewerOptions.h"
#include "ofViewerSensor.h"
#include "ofxOpenNI.h"

class testApp : public ofBaseApp {
 public:
  // With default options: the first device, run until Esc.
  explicit testApp(const ofViewerOptions& options = ofViewerOptions());
  ~testApp() override;

  void setup() override;
  // Starts opening a recording on a thread of its own, before the window exists (the sensor's
  // set-up needs no GL): setup() then takes the opened source. Does nothing without a recording.
  void prepareSource();
  void update() override;
  void draw() override;
  void exit() override;
  // The keys of the key table (ofViewerKeys): 'f'/'F' full screen, 'i' colour <-> infrared, the
  // recording and capture keys, the playback keys, the information line, the help, the cloud's
  // size, step, colours and limits, the thumbnails.
  void keyPressed(int key) override;
  // A recording's progress bar and the depth legend's ends take the presses and drags on them (a
  // drag of a legend end moves the near or far limit); the camera takes the others.
  void mousePressed(int x, int y, int button) override;
  void mouseDragged(int x, int y, int button) override;
  void mouseReleased(int x, int y, int button) override;

  // The point cloud of the current images, drawn under the current transform.
  void drawPointCloud();
  // The cloud's points on the CPU, built once for each frame and style.
  const ofPointCloud& builtCloud();
  // What the user changed on the live device (mirror, registration wanted, infrared shown), as a
  // device opened again with the same options is brought back to (ofRestoreViewerLiveState).
  const ofViewerLiveState& liveState() const { return live; }

 private:
  // 'i': swaps the colour stream for infrared or back. A recording without the other stream keeps
  // the current one (and says so once per press).
  void swapColorAndInfra();
  // 'x': mirror on a live device; a recording says it can't. Logged and shown.
  void toggleMirror();
  // 'g': registration of depth onto colour on a live device (off while infrared shows: the wish is
  // kept for when colour returns). Logged and shown.
  void toggleRegistration();
  // Shows the sensor's pictures in the three images (the depth picture is made from them).
  void copyFrame();
  // Keeps copies of the pictures shown, before the sensor lets its buffers go or makes them again.
  void holdPictures();
  // --snapshot: after enough frames, writes the back buffer and ends the frame loop (the run
  // decides the exit status).
  void snapshotIfDue();
  // The background gradient, in the screen view; the floor grid and axes, in the scene.
  static void drawGradient();
  static void drawFloor();
  // The three thumbnails and their labels, scaled with the window.
  void drawThumbnails();
  // The information line's state for this frame (after the images are refreshed).
  ofInfoLineState infoLineState();

  ofxOpenNI sensor;
  // The recording being opened by prepareSource (joined by setup), and what its set-up came to.
  std::thread sourceSetup;
  bool sourceReady = false;
  bool sourceRefused = false;
  std::string sourceWhy;
  // The sensor's pictures as shown (its own buffers, not copies: see ofShownPicture).
  ofShownPicture<unsigned char> colorImage;      // colour (or infrared) picture; point colours; thumbnail
  ofImage8 depthImage;                           // channel 0 of the coloured depth picture; thumbnail
  ofShownPicture<unsigned short> depthRawImage;  // depth in mm; the point cloud's samples; thumbnail
  ofEasyCam cam;

  ofPointCloud cloud;       // rebuilt every frame (made on the GPU: when its points are needed), storage kept
  ofGpuCloud gpuCloud;      // the cloud made on the GPU from each depth frame
  bool gpuPoints = false;   // it is (GL is a GPU's, or --dev-points gpu)
  bool cloudBuilt = false;  // `cloud` holds this frame's points in builtStyle
  ofCloudStyle builtStyle;
  ofViewerOptions options;
  ofDrawTally tally;  // frames drawn, for the snapshot and the exit line
  // r record, p point cloud, s window; --record, --export-ply.
  ofRecordControls controls{sensor};
  ofHeadlessRun headless{options, sensor, controls};  // --snapshot, and a recording refused: the exit status
  ofViewerLevers levers = options.levers;
  ofRedrawWatch redrawWatch;     // asks for a frame when the picture may have changed
  uint64_t copiedFrames = 0;     // the sensor's frame count when the images were last copied
  int64_t checkingSinceMs = -1;  // since when the playback waits for the recording's check (-1 it does not)
  std::string toldDamage;        // the damage found ahead in the recording, as last told
  void showRecordingCheck();
  bool firstSourceFrameTold = false;    // the first window frame with a frame of the source was logged
  bool pictureShown = false;            // the frame held has a colour or infrared picture
  ofPixels depthColours;                // the coloured depth the points take without a picture
  bool depthAlone = false;              // a source without colour: 'i' turns infrared on and off
  bool recopy = false;                  // the images are copied again on the next update (their picture changed)
  int64_t recordingSecond = -1;         // the REC mark's second at the last update
  unsigned dragSteps = 0;               // --dev-drag: steps of its path taken
  std::string infoLineWithoutDrawRate;  // the information line's text with the drawn rate left out

  // Playback keys, information line, help, depth thumbnail picture. Each of them changes what the
  // window shows: playbackKeys.act and infoLine.update return true when it did.
  ofPlaybackKeys playbackKeys;
  ofInfoLine infoLine;
  ofHelpOverlay help;
  bool depthColoured = false;  // 'd': the depth thumbnail shows the coloured depth, not the grey ramp
  ofPointRenderer points;      // draws the cloud (stamped on the CPU where GL is software)
  ofScreenMessages messages;   // what the user's actions and the source's state came to, in the window
  ofViewerCamera cameraKeys;   // z, 1 2 3, k u; the point under the pointer for the camera
  ofProgressBar progress;      // a recording's progress bar, above the information line

  // The cloud's keys (point size, step, colours, limits), the thumbnails ('t'), the depth legend as
  // last drawn and a drag of one of its ends.
  ofCloudStyle cloudStyle = options.cloud;
  ofThumbnails thumbnails;
  ofDepthLegendState legend;
  ofDepthLegendDrag legendDrag;
  ofViewerLiveState live;  // mirror, registration wanted, infrared: what a reopen restores
  ofDeviceWatch deviceWatch{sensor, controls, messages, live};  // a live device gone: looked for, reopened
};
