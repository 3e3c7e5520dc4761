#include "testApp.h"

#include <filesystem>

#include "ofAppRunner.h"
#include "ofColor.h"
#include "ofDepthLegend.h"
#include "ofEvents.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofThumbnails.h"
#include "ofUserResults.h"
#include "ofUtils.h"
#include "ofViewerDrawing.h"
#include "ofViewerKeys.h"
#include "ofViewerLayout.h"
#include "ofViewerLevers.h"
#include "ofViewerSensor.h"
#include "ofWindowSnapshot.h"

namespace {

const char* const kLog = "depthviewer";
constexpr float kCappedFps = 60;  // frames a second when the screen cannot wait for the retrace
constexpr float kSceneTilt = 20;  // degrees the whole scene is turned about x
// A playback waiting this long for the check of a long recording says so in the window (ms).
constexpr int64_t kCheckingPatienceMs = 500;

// What the viewer shows, in its window's title and information line: the recording's file name, or
// the device's name (in the information line with its serial, which tells two alike apart, and the
// runtime when it is OpenNI 2, which tells one device seen by both runtimes apart).
std::string sourceName(const ofViewerOptions& options, ofxOpenNI& sensor, bool withSerial) {
  if (!options.recording.empty()) return std::filesystem::path(options.recording).filename().string();
  if (sensor.getDeviceName().empty()) return "no sensor";
  if (!withSerial) return sensor.getDeviceName();
  std::string name = sensor.getDeviceSerial().empty() ? sensor.getDeviceName()
                                                      : sensor.getDeviceName() + " " + sensor.getDeviceSerial();
  if (sensor.getDeviceRuntime() == "OpenNI 2") name += " (OpenNI 2)";
  return name;
}

}  // namespace

testApp::testApp(const ofViewerOptions& options) : options(options), cameraKeys(kSceneTilt) {}

testApp::~testApp() {
  if (sourceSetup.joinable()) sourceSetup.join();
}

void testApp::setup() {
  ofSetVSync(true);
  // A snapshot or an export of a recording steps it frame by frame.
  const bool snapshot = !options.snapshot.empty() || !options.exportPly.empty();
  if (!snapshot && !ofScreenHasSwapControl() && levers.frameCap) {
    // Without vsync the loop would draw as fast as the CPU allows, frames nobody sees.
    ofSetFrameRate(kCappedFps);
    ofLogNotice(kLog) << "this screen cannot wait for the vertical retrace: drawing at most " << kCappedFps
                      << " frames a second";
  }
  // The picture changes only with a new sensor frame, input or a moving camera: between those the
  // loop need not draw (a snapshot draws every frame it counts).
  if (!snapshot && levers.drawOnDemand) ofSetDrawOnDemand(true);
  ofSetLogThreshold(LOG_VERBOSE);
  std::string why;
  bool refused = false;
  bool ready = false;
  if (sourceSetup.joinable()) {
    sourceSetup.join();
    ready = sourceReady;
    refused = sourceRefused;
    why = sourceWhy;
  } else {
    // Raw depth from the first frame on (asked for before set-up, it stays on through it): the
    // point cloud and its thumbnail are made from it. A snapshot of a recording steps it one frame
    // per update so that frame N is what it shows.
    sensor.setUseDepthRawPixels(true);
    ready = ofSetupViewerSensor(sensor, options, snapshot, &why, &refused);
  }
  if (!ready) {
    // The file passed the checks before the window opened but the runtime would not play it (or
    // the device went meanwhile): an empty scene would hide that.
    if (refused) {
      headless.deviceRefused(why);
    } else {
      headless.recordingRefused(why);
    }
    ofEndLoop(headless.exitStatus());
    return;
  }
  if (!controls.setup(options)) return;
  // Registration was asked for with colour: a device that cannot says so in the window too.
  if (!sensor.isPlaying() && sensor.isDepthOn() && sensor.isImageOn() && !sensor.isDepthRegistered())
    ofTellUser(LOG_NOTICE, "registration: the device could not register depth to colour");
  deviceWatch.setup(options);
  ofSetWindowTitle("depthviewer \u2014 " + sourceName(options, sensor, false));

  colorImage.allocate(static_cast<int>(sensor.getWidth()), static_cast<int>(sensor.getHeight()), IMAGE_KIND_COLOR);
  depthImage.allocate(static_cast<int>(sensor.getWidth()), static_cast<int>(sensor.getHeight()), IMAGE_KIND_GRAYSCALE);
  depthRawImage.allocate(static_cast<int>(sensor.getWidth()), static_cast<int>(sensor.getHeight()),
                         IMAGE_KIND_GRAYSCALE);

  ofSetDepthTest(true);
  // Round points: drawn as round sprites (far cheaper where GL is software) or smoothed by GL. Where
  // GL rasterises in software, they are stamped on the CPU over a kept copy of what GL drew under
  // them (the same pixels as the round sprites, at a fraction of the cost).
  // The cloud is made on the GPU from each depth frame where GL is a GPU's (or when asked for).
  gpuPoints = levers.points == ofViewerLevers::POINTS_GPU ||
              (levers.points == ofViewerLevers::POINTS_AUTO && !ofCloudSplat::suits() && ofGpuCloud::available());
  if (gpuPoints) {
    std::string why;
    gpuPoints = gpuCloud.setup(&why);
    if (gpuPoints) {
      ofLogVerbose(kLog) << "the point cloud is made on the GPU from each depth frame";
    } else {
      ofLogVerbose(kLog) << "the point cloud is made on the CPU: the GPU's program failed: " << why;
    }
  }
  points.setup(levers.pointSprites, levers.cpuSplat && !gpuPoints, levers.movingUnread);
  points.setGradient([] { drawGradient(); });
  if (points.stamps()) ofLogVerbose(kLog) << "software GL: the point cloud is drawn on the CPU over a kept background";
  if (points.stamps() && levers.movingUnread)
    ofLogVerbose(kLog) << "software GL: a moving view's background is drawn, not read back";

  cam.setOrbitDistance(2000);
  cam.setFarPlane(20000);
  cam.setPicker([this](int x, int y, ofVector3& p) {
    return cameraKeys.pick(x, y, builtCloud(), points.frameView(), ofWindowHeight(), p);
  });
}

void testApp::showRecordingCheck() {
  // A long recording is checked ahead of its playback: a seek (or a playback) that waits for the
  // check says so once it has waited a moment; damage found ahead is told once (the sensor logs it).
  const int64_t now = ofElapsedMillis();
  const uint32_t checking = sensor.getPlaybackCheckingFrame();
  if (checking == 0) {
    checkingSinceMs = -1;
  } else if (checkingSinceMs < 0) {
    checkingSinceMs = now;
  }
  const bool waited = checking != 0 && now - checkingSinceMs >= kCheckingPatienceMs;
  messages.setStanding("recording check",
                       waited ? "checking the recording up to frame " + std::to_string(checking) + "..." : "");
  const std::string damage = sensor.getPlaybackDamage();
  if (damage != toldDamage && !damage.empty()) messages.post(damage, now);
  toldDamage = damage;
}

void testApp::prepareSource() {
  if (options.recording.empty() || sourceSetup.joinable()) return;
  const bool snapshot = !options.snapshot.empty() || !options.exportPly.empty();
  ofSetLogThreshold(LOG_VERBOSE);
  sensor.setUseDepthRawPixels(true);
  sourceSetup = std::thread(
      [this, snapshot] { sourceReady = ofSetupViewerSensor(sensor, options, snapshot, &sourceWhy, &sourceRefused); });
}

void testApp::update() {
  sensor.update();
  deviceWatch.update();  // a live device gone: looked for; back: opened again
  // Its reopening stops the sensor, which lets its pictures go: the last ones are kept meanwhile.
  if (deviceWatch.isLooking()) holdPictures();
  const uint64_t frames = sensor.getFrameCount();
  // The images are copied (and their textures filled) once per sensor frame, not once per loop turn.
  if (frames != copiedFrames || !levers.copyNewFramesOnly || recopy) {
    copyFrame();
    cloudBuilt = false;
    // The GPU's cloud takes each frame once.
    if (gpuPoints)
      gpuCloud.upload(depthRawImage.pixels(), pictureShown ? colorImage.pixels() : depthColours, pictureShown);
  }
  copiedFrames = frames;
  recopy = false;
  controls.update();
  // Presses on the progress bar are the bar's, not the camera's.
  cam.setIgnoredArea(ofProgressBar::shows(sensor)
                         ? ofProgressBar::area(ofWindowWidth(), ofWindowHeight(), infoLine.isVisible())
                         : ofRectangle(),
                     0);
  // --dev-drag: the camera moves every frame, as while it is dragged.
  if (options.devDrag) cam.lookFrom(cameraKeys.dragPathOrientation(dragSteps++));
  const std::string targetNews = cameraKeys.targetNews(cam);
  if (!targetNews.empty()) ofTellUser(LOG_NOTICE, targetNews);
  bool redraw = redrawWatch.needsFrame(frames, cam);
  // The line changes with the pointer, the sensor's rate and the playback state. A change of the
  // drawn rate alone asks for no frame: drawing it would change it again, every second.
  ofInfoLineState line = infoLineState();
  infoLine.update(line);
  line.drawFps = 0;
  std::string shown = ofInfoLine::compose(line);
  if (shown != infoLineWithoutDrawRate) redraw = true;
  infoLineWithoutDrawRate.swap(shown);
  showRecordingCheck();
  ofShowToldResults(messages, ofElapsedMillis());
  if (messages.update(ofElapsedMillis())) redraw = true;
  if (controls.isRecording()) {
    // The REC mark's clock moves on even when no frame comes.
    const int64_t second = ofElapsedMillis() / 1000;
    if (second != recordingSecond) redraw = true;
    recordingSecond = second;
  }
  if (redraw) ofRequestRedraw();
}

void testApp::holdPictures() {
  colorImage.hold();
  depthRawImage.hold();
}

void testApp::copyFrame() {
  // Until a stream delivers a frame (no sensor, or before the first frame) its image stays empty
  // and draws nothing: its buffer holds no picture, and copying an empty one would only complain,
  // every frame.
  const bool framed = sensor.getFrameCount() > 0;
  const ofPixels& color = sensor.getImagePixels();
  // A frame without a picture (a depth-only source, or a moment the picture stream has no frame
  // for) leaves the picture thumbnail blank and the points coloured by depth.
  pictureShown = framed && (sensor.isImageOn() || sensor.isInfraOn()) && color.isAllocated();
  if (pictureShown) colorImage.show(color);
  const ofPixels16& depthRaw = sensor.getDepthRawPixels();
  const bool depthFramed = framed && sensor.isDepthOn();
  // The sensor colours its depth only when asked (getDepthPixels): just the coloured thumbnail and
  // the points without a picture take those colours.
  if (!pictureShown && depthFramed && sensor.getDepthPixels().isAllocated()) depthColours = sensor.getDepthPixels();
  if (depthFramed && (depthColoured ? sensor.getDepthPixels().isAllocated() : depthRaw.isAllocated())) {
    if (depthColoured) {
      depthImage.assignPixels(sensor.getDepthPixels());
    } else if (levers.reuseThumbnailBuffer) {
      // Straight into the image's own buffer, kept from frame to frame.
      ofDepthGreyRamp(depthRaw, depthImage.pixelsRef());
      depthImage.refreshTexture();
    } else {
      ofPixels grey;
      ofDepthGreyRamp(depthRaw, grey);
      depthImage.assignPixels(grey);
    }
  }
  if (framed && sensor.isDepthOn() && depthRaw.isAllocated()) depthRawImage.show(depthRaw);
}

void testApp::draw() {
  const ofRectangle viewport = ofCurrentViewport();
  // What lies under the points may be kept from an earlier frame of the same view (then it is not
  // drawn again); while the view moves, the gradient is a kept copy and the floor goes on after
  // the points.
  const ofPointRenderer::Under under =
      points.beginFrame(ofSceneView(cam, viewport, kSceneTilt, ofWindowWidth(), ofWindowHeight()));
  if (under == ofPointRenderer::UNDER_FIRST) drawGradient();
  ofSetDrawColor(255, 255, 255);
  ofSetDepthTest(true);
  cam.beginCamera(viewport);
  ofRotateAboutX(kSceneTilt);

  if (under == ofPointRenderer::UNDER_FIRST) drawFloor();

  ofPushTransform();
  drawPointCloud();
  ofPopTransform();

  if (under == ofPointRenderer::UNDER_AFTER) {
    points.beginOverPoints();
    drawFloor();
    points.endOverPoints();
  }

  cam.endCamera();
  ofSetDepthTest(false);

  if (thumbnails.isVisible()) drawThumbnails();
  if (ofProgressBar::shows(sensor))
    ofProgressBar::draw(ofProgressBar::area(ofWindowWidth(), ofWindowHeight(), infoLine.isVisible()),
                        sensor.getPlaybackFrame(), sensor.getPlaybackFrameCount());
  legend.nearestMm = cloud.nearestMm();
  legend.farthestMm = cloud.farthestMm();
  legend.depthColours = cloudStyle.colours == CLOUD_COLOUR_DEPTH;
  legend.nearText = cloudStyle.nearText();
  legend.farText = cloudStyle.farText();
  if (ofDepthLegendShown(legend, cloudStyle)) ofDrawDepthLegend(legend, ofWindowWidth(), ofWindowHeight());
  // The bar's ends are the legend's to drag, not the camera's.
  cam.setIgnoredArea(legend.depthColours ? ofDepthLegendGrabArea(ofWindowWidth(), ofWindowHeight()) : ofRectangle(), 1);
  infoLine.draw(ofWindowWidth(), ofWindowHeight());
  messages.draw(ofWindowWidth(), ofWindowHeight());
  help.draw(ofWindowWidth(), ofWindowHeight());

  controls.draw();
  tally.frameDrawn(ofElapsedMillis());
  // Launch figures (bench/launch_figures.sh) time the swap of the first window frame that shows a
  // frame of the source.
  if (!firstSourceFrameTold && copiedFrames > 0) {
    firstSourceFrameTold = true;
    ofLogVerbose(kLog) << "first frame of the source drawn: window frame " << ofGetFrameNum() + 1;
  }
  if (!options.snapshot.empty()) snapshotIfDue();
}

void testApp::drawGradient() {
  ofDrawBackgroundGradient(ofRgbaByte(127.5f, 127.5f, 127.5f, 255), ofRgbaByte(0, 0, 0, 255), 1);
}

void testApp::drawFloor() {
  ofPushTransform();
  ofTranslateBy(0, -500, 0);
  ofRotateAbout(90, 0, 0, 1);
  ofDrawGridLines(800, 10, false);
  ofDrawAxisTriad(64);
  ofPopTransform();
}

void testApp::drawPointCloud() {
  static const ofPixels noPicture;
  if (!gpuPoints) {
    points.draw(builtCloud().mesh(), cloudStyle.pointSize);
    return;
  }
  // On the GPU: the depth range for the depth map and the legend is all the CPU takes of it.
  cloud.measure(depthRawImage.pixels(), pictureShown ? colorImage.pixels() : noPicture, cloudStyle);
  ofGpuCloudLook look;
  look.step = cloudStyle.step;
  look.colours = static_cast<int>(cloudStyle.colours);
  look.nearMm = cloudStyle.nearMm;
  look.farMm = cloudStyle.hasFarLimit() ? cloudStyle.farMm : 0;
  look.mapNearMm = cloud.nearestMm();
  look.mapFarMm = cloud.farthestMm();
  look.heightLowMm = ofCloudStyle::kFloorY - ofCloudStyle::kHeightBelowMm;
  look.heightRangeMm = ofCloudStyle::kHeightRangeMm;
  look.single = ofCloudStyle::kSingleColour;
  const ofPixels16& depth = depthRawImage.pixels();
  points.drawOnGpu(gpuCloud, look, ofSensorUnprojection(sensor, depth.getWidth(), depth.getHeight()),
                   cloudStyle.pointSize);
}

const ofPointCloud& testApp::builtCloud() {
  // Built once a frame and style (a moving camera draws the same cloud again); made on the GPU,
  // only for what needs its points.
  const bool sameStyle = builtStyle.step == cloudStyle.step && builtStyle.colours == cloudStyle.colours &&
                         builtStyle.nearMm == cloudStyle.nearMm && builtStyle.farMm == cloudStyle.farMm;
  if (!cloudBuilt || !sameStyle) {
    builtStyle = cloudStyle;
    static const ofPixels noPicture;
    cloud.build(depthRawImage.pixels(), pictureShown ? colorImage.pixels() : noPicture, sensor, depthColours,
                cloudStyle);
    cloudBuilt = true;
  }
  return cloud;
}

void testApp::drawThumbnails() {
  // An image without pixels (no sensor, or before the first frame) draws nothing; the boxes scale
  // with the window.
  const int ww = ofWindowWidth(), wh = ofWindowHeight();
  const float scale = ofThumbnailScale(ww, wh);
  const bool shown[] = {depthImage.getWidth() > 0, depthRawImage.getWidth() > 0,
                        pictureShown && colorImage.getWidth() > 0};
  ofPushTransform();
  ofScaleBy(scale, scale, scale);
  if (shown[0]) depthImage.draw(ofViewerLayout::thumbnailDrawn(ofViewerLayout::DEPTH_PICTURE));
  if (shown[1]) depthRawImage.draw(ofViewerLayout::thumbnailDrawn(ofViewerLayout::RAW_DEPTH));
  if (shown[2]) colorImage.draw(ofViewerLayout::thumbnailDrawn(ofViewerLayout::PICTURE));
  ofPopTransform();
  for (int t = ofViewerLayout::DEPTH_PICTURE; t <= ofViewerLayout::PICTURE; ++t) {
    const auto which = static_cast<ofViewerLayout::Thumbnail>(t);
    if (shown[t])
      ofDrawThumbnailLabel(ofThumbnailLabel(which, colorImage.pixels().channelCount() == 1),
                           ofThumbnailOnScreen(which, ww, wh));
  }
}

void testApp::exit() {
  ofLogVerbose(kLog) << tally.line();
  controls.exit();     // finishes a recording under way
  deviceWatch.exit();  // stops looking for a device gone
  holdPictures();
  sensor.stop();
}

void testApp::keyPressed(int key) {
  // What each key does is the key table's (ofViewerKeys): the help and the usage list the same rows.
  const ofViewerAction action = ofViewerKeyAction(key);
  if (ofIsPlaybackAction(action)) {
    // The frame shown changes: the new frame asks for a redraw when it comes.
    playbackKeys.act(action, sensor);
    return;
  }
  if (ofIsCameraAction(action)) {
    const std::string said = cameraKeys.act(action, cam, builtCloud(), ofCurrentViewport());
    if (!said.empty()) ofTellUser(LOG_NOTICE, said);
    return;
  }
  switch (action) {
    case ACTION_HELP: help.toggle(); break;
    case ACTION_FULL_SCREEN: ofSwitchFullscreen(); break;
    case ACTION_SWAP_STREAM: swapColorAndInfra(); break;
    case ACTION_DEPTH_PICTURE:
      depthColoured = !depthColoured;
      recopy = true;  // the thumbnail changes even while the recording is paused
      break;
    case ACTION_INFO_LINE: infoLine.toggle(); break;
    case ACTION_INFO_LINE_TO_LOG:
      ofLogNotice(kLog) << "info line at " << ofElapsedMillis() << " ms: " << infoLine.text();
      break;
    case ACTION_RECORD: controls.toggleRecording(); break;
    case ACTION_EXPORT_CLOUD: controls.exportCloud(""); break;
    case ACTION_SAVE_WINDOW: controls.saveWindow(); break;
    case ACTION_THUMBNAILS: thumbnails.toggle(); break;
    case ACTION_MIRROR: toggleMirror(); break;
    case ACTION_REGISTRATION: toggleRegistration(); break;
    default: {
      // The cloud's keys; Esc: the runtime ends the program after this.
      const std::string said = ofActOnCloud(action, cloudStyle, cloud.nearestMm(), cloud.farthestMm());
      if (!said.empty()) ofTellUser(LOG_NOTICE, said);
      break;
    }
  }
}

void testApp::mousePressed(int x, int y, int button) {
  progress.press(x, y, button, ofProgressBar::area(ofWindowWidth(), ofWindowHeight(), infoLine.isVisible()), sensor);
  if (button == 0) legendDrag.press(x, y, legend, ofWindowWidth(), ofWindowHeight());
}

void testApp::mouseDragged(int x, int y, int /*button*/) {
  progress.drag(x, ofProgressBar::area(ofWindowWidth(), ofWindowHeight(), infoLine.isVisible()), sensor);
  // Input asks for a frame anyway: the cloud is rebuilt with the new limit.
  legendDrag.drag(y, cloudStyle, ofWindowWidth(), ofWindowHeight());
}

void testApp::mouseReleased(int /*x*/, int y, int /*button*/) {
  if (!ofIsMouseButtonDown(-1)) progress.release();
  if (legendDrag.end() == ofDepthLegendDrag::NONE) return;
  legendDrag.drag(y, cloudStyle, ofWindowWidth(), ofWindowHeight());
  const bool far = legendDrag.release() == ofDepthLegendDrag::FAR_END;
  ofTellUser(LOG_NOTICE, far ? cloudStyle.farText() : cloudStyle.nearText());
}

ofInfoLineState testApp::infoLineState() {
  ofInfoLineState s;
  s.source = sourceName(options, sensor, true);
  if (sensor.isPlaying() && sensor.getPlaybackFrame() > 0) {
    // A recorded moment shows the picture it has: the stream asked for, the other one, or none.
    const ofxOpenNIStream picture = sensor.getFramePicture();
    s.stream = picture == ofxOpenNIStream::Image   ? "colour"
               : picture == ofxOpenNIStream::Infra ? "infrared"
                                                   : "depth only";
  } else {
    s.stream = sensor.isImageOn()   ? "colour"
               : sensor.isInfraOn() ? "infrared"
               : sensor.isDepthOn() ? "depth only"
                                    : "no picture";
  }
  s.width = static_cast<int>(sensor.getWidth());
  s.height = static_cast<int>(sensor.getHeight());
  if (pictureShown) {
    s.pictureWidth = static_cast<int>(colorImage.getWidth());
    s.pictureHeight = static_cast<int>(colorImage.getHeight());
  }
  s.drawFps = infoLine.drawFps(static_cast<uint64_t>(tally.frames()), ofElapsedMillis());
  s.sensorFps = infoLine.sensorFps(sensor.getFrameCount(), ofElapsedMillis());
  s.recording = sensor.isPlaying();
  s.frame = sensor.getPlaybackFrame();
  s.frames = sensor.getPlaybackFrameCount();
  s.speed = sensor.getPlaybackSpeed();
  s.paused = sensor.isPlaybackPaused();
  s.atEnd = sensor.isPlaybackAtEnd();
  // No reading once the pointer has left the window.
  if (!ofIsMouseInWindow()) return s;
  const int mx = ofCurrentMouseX(), my = ofCurrentMouseY();
  // The raw-depth and depth thumbnails read the depth there, the picture thumbnail its colour;
  // elsewhere the point of the cloud under the pointer.
  const int ww = ofWindowWidth(), wh = ofWindowHeight();
  if (thumbnails.isVisible()) {
    for (ofViewerLayout::Thumbnail t : {ofViewerLayout::RAW_DEPTH, ofViewerLayout::DEPTH_PICTURE}) {
      const ofRectangle thumb = ofThumbnailOnScreen(t, ww, wh);
      const bool drawn = t == ofViewerLayout::RAW_DEPTH ? depthRawImage.getWidth() > 0 : depthImage.getWidth() > 0;
      if (drawn && ofPointOverThumbnail(mx, my, thumb)) {
        s.pointer = ofReadThumbnailDepth(mx, my, thumb, depthRawImage.pixels(), sensor);
        return s;
      }
    }
    const ofRectangle pictureThumb = ofThumbnailOnScreen(ofViewerLayout::PICTURE, ww, wh);
    if (pictureShown && colorImage.getWidth() > 0 && ofPointOverThumbnail(mx, my, pictureThumb)) {
      s.hover = ofReadThumbnailPicture(mx, my, pictureThumb, colorImage.pixels(), s.stream == "infrared");
      return s;
    }
  }
  if (mx >= 0 && my >= 0) {
    const ofPointView& view = points.frameView();
    s.pointer = ofPickCloudPoint(mx, my, builtCloud(), view.pointTransform().data(), view.viewport, ofWindowHeight(),
                                 ofViewerLayout::kPickRadius);
  }
  return s;
}

void testApp::swapColorAndInfra() {
  // The streams' buffers may be made again: what is shown stays until the next frame.
  holdPictures();
  // Depth alone (a source without colour): 'i' turns infrared on and off where there is infrared.
  if (!sensor.isImageOn() && !sensor.isInfraOn()) {
    if (!sensor.isDepthOn()) return;
    depthAlone = true;
    if (sensor.isPlaying() && !sensor.recordingHas(ofxOpenNIStream::Infra)) {
      ofTellUser(LOG_NOTICE, "the recording has no infrared stream: staying with depth alone");
      return;
    }
    if (!sensor.addInfraGenerator()) ofTellUser(LOG_NOTICE, "no infrared stream: staying with depth alone");
    return;
  }
  if (depthAlone && sensor.isInfraOn()) {
    sensor.removeInfraGenerator();
    return;
  }
  const bool toInfra = sensor.isImageOn();
  // A recording without the other stream keeps the picture it has.
  if (sensor.isPlaying() && !sensor.recordingHas(toInfra ? ofxOpenNIStream::Infra : ofxOpenNIStream::Image)) {
    ofTellUser(LOG_NOTICE, toInfra ? "the recording has no infrared stream: staying with colour"
                                   : "the recording has no colour stream: staying with infrared");
    return;
  }
  // A stream the sensor refuses leaves the picture it had. Infrared is the depth camera's own view:
  // depth leaves the colour camera's viewpoint while it shows, and takes it again with colour when
  // the user wants registration.
  const bool liveDevice = !sensor.isPlaying();
  if (toInfra) {
    if (liveDevice && sensor.isDepthRegistered() && sensor.unregisterDepth())
      ofLogNotice(kLog) << "registration off while infrared shows";
    sensor.removeImageGenerator();
    if (!sensor.addInfraGenerator()) {
      // The infrared mode asked for (--ir-mode) may be one the device lacks: the line says which it has.
      if (liveDevice) {
        ofTellUser(LOG_NOTICE,
                   "no infrared picture: " + (sensor.getModeRefusal().empty() ? std::string("the device gave none")
                                                                              : sensor.getModeRefusal()));
      }
      sensor.addImageGenerator();
    }
  } else {
    sensor.removeInfraGenerator();
    if (!sensor.addImageGenerator()) sensor.addInfraGenerator();
  }
  if (liveDevice && sensor.isImageOn() && sensor.isDepthOn() && live.registration && sensor.registerDepthToImage())
    ofLogNotice(kLog) << "registration on again with colour";
  live.infrared = sensor.isInfraOn();
}

void testApp::toggleMirror() {
  if (sensor.isPlaying()) {
    ofTellUser(LOG_NOTICE, "mirror: a recording plays as it was recorded, it can't be mirrored");
    return;
  }
  if (!sensor.isDeviceReady()) {
    ofTellUser(LOG_NOTICE, "mirror: no device");
    return;
  }
  const bool want = !sensor.isMirrored();
  if (sensor.setMirror(want)) {
    live.mirror = want;
    ofTellUser(LOG_NOTICE, want ? "mirror on" : "mirror off");
  } else {
    ofTellUser(LOG_NOTICE, std::string("mirror: the device could not turn it ") + (want ? "on" : "off"));
  }
}

void testApp::toggleRegistration() {
  if (sensor.isPlaying()) {
    ofTellUser(LOG_NOTICE, "registration: a recording plays as it was recorded, it can't be registered again");
    return;
  }
  if (!sensor.isDeviceReady() || !sensor.isDepthOn()) {
    ofTellUser(LOG_NOTICE, "registration: no depth stream");
    return;
  }
  if (!sensor.isImageOn()) {
    // Infrared (or depth alone) is the depth camera's own view: only the wish changes.
    live.registration = !live.registration;
    ofTellUser(LOG_NOTICE, live.registration
                               ? "registration: on when colour returns (infrared is the depth camera's own view)"
                               : "registration: stays off when colour returns");
    return;
  }
  const bool want = !sensor.isDepthRegistered();
  const bool ok = want ? sensor.registerDepthToImage() : sensor.unregisterDepth();
  if (ok) {
    live.registration = want;
    ofTellUser(LOG_NOTICE, want ? "registration on: depth seen from the colour camera"
                                : "registration off: depth from its own camera");
  } else {
    ofTellUser(LOG_NOTICE, std::string("registration: the device could not turn it ") + (want ? "on" : "off"));
  }
}

void testApp::snapshotIfDue() {
  headless.frameDrawn(tally.frames());
  if (headless.isOver()) ofEndLoop(headless.exitStatus());
}
